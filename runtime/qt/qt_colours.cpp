#include "runtime/qt/qt_colours.h"

namespace rt {

QColor qt_colour(const Colour& colour, const QPalette& system) {
  switch (colour.kind) {
    case Colour::Kind::Rgb:
      return QColor(colour.red, colour.green, colour.blue);
    case Colour::Kind::WindowText:
      return system.color(QPalette::Active, QPalette::WindowText);
    case Colour::Kind::WindowBackground:
      return system.color(QPalette::Active, QPalette::Base);
    case Colour::Kind::InactiveBorder:
      // The frame colour of an inactive window: the surface of an inactive window is the
      // nearest thing the palette knows.
      return system.color(QPalette::Inactive, QPalette::Window);
    case Colour::Kind::ButtonFace:
      return system.color(QPalette::Active, QPalette::Button);
  }
  return system.color(QPalette::Active, QPalette::Window);
}

}  // namespace rt
