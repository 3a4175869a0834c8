// Fonts of the declared windows: the designed Chinese faces asked for by name where they are
// installed, with an installed Simplified Chinese face behind or instead of them so that no
// text ever shows as empty boxes.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include "runtime/window_design.h"
#include "runtime/window_units.h"

namespace rt {

// Of the `installed` Simplified Chinese families, the one that stands in for `face`: the face
// itself, else its closest look-alike, else a face that shows every Chinese character
// (WenQuanYi Zen Hei first), else the first installed; empty when none is installed.
QString stand_in_family(const QString& face, const QStringList& installed);
// The same among the families installed on this machine.
QString installed_family_for(const QString& face);

// The QFont for a declared font: pixel size from its points at the units' DPI, its weight,
// and the designed face followed by its installed stand-in; where the designed face is not
// installed, the stand-in alone.
QFont qt_font(const FontDesign& design, const WindowUnits& units);

}  // namespace rt
