#include "runtime/win32/colours.h"

namespace rt::win32 {

namespace {

int system_colour_index(Colour::Kind kind) {
  switch (kind) {
    case Colour::Kind::WindowText:
      return COLOR_WINDOWTEXT;
    case Colour::Kind::WindowBackground:
      return COLOR_WINDOW;
    case Colour::Kind::InactiveBorder:
      return COLOR_INACTIVEBORDER;  // system colour 11
    case Colour::Kind::ButtonFace:
    case Colour::Kind::Rgb:
      break;
  }
  return COLOR_BTNFACE;
}

}  // namespace

COLORREF colour_ref(const Colour& colour) {
  if (colour.kind == Colour::Kind::Rgb) return RGB(colour.red, colour.green, colour.blue);
  return GetSysColor(system_colour_index(colour.kind));
}

Brushes::~Brushes() {
  for (auto& [colour, brush] : solid_) DeleteObject(brush);
}

HBRUSH Brushes::brush(const Colour& colour) {
  if (colour.kind != Colour::Kind::Rgb) return GetSysColorBrush(system_colour_index(colour.kind));
  const COLORREF ref = colour_ref(colour);
  auto [it, inserted] = solid_.try_emplace(ref, nullptr);
  if (inserted) it->second = CreateSolidBrush(ref);
  return it->second;
}

}  // namespace rt::win32
