// Colours of the declared windows: fixed RGB values and the system colours, which follow the
// palette of the running desktop.
#pragma once

#include <QColor>
#include <QPalette>

#include "runtime/window_design.h"

namespace rt {

QColor qt_colour(const Colour& colour, const QPalette& system);

}  // namespace rt
