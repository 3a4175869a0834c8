// Fonts of the declared windows: the designed Chinese faces asked for by name, with an
// installed Simplified Chinese face behind them so that no text ever shows as empty boxes.
#pragma once

#include <QFont>
#include <QString>

#include "runtime/window_design.h"
#include "runtime/window_units.h"

namespace rt {

// The installed family that stands in for `face` (the face itself when it is installed);
// empty when the machine has no Simplified Chinese font at all.
QString installed_family_for(const QString& face);

// The QFont for a declared font: pixel size from its points at the units' DPI, its weight,
// and the designed face followed by its installed stand-in.
QFont qt_font(const FontDesign& design, const WindowUnits& units);

}  // namespace rt
