// Fonts of the declared windows: the designed Chinese faces asked for by name in the GB2312
// character set, at the pixel height of their points on this screen.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "runtime/window_design.h"
#include "runtime/window_units.h"

namespace rt::win32 {

// The face to ask for: the designed face when the machine has it, else the first installed
// look-alike (e.g. "仿宋" for "仿宋_GB2312", which older Office versions brought along), else
// the designed face anyway, which the font mapper then replaces by a GB2312 face.
std::wstring face_to_ask_for(std::wstring_view designed_face);

LOGFONTW logical_font(const FontDesign& design, const WindowUnits& units);

// The fonts in use, made once and deleted with the cache.
class Fonts {
 public:
  Fonts() = default;
  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  HFONT font(const FontDesign& design, const WindowUnits& units);

 private:
  std::map<std::tuple<std::string, int, int>, HFONT> fonts_;  // face, pixels, weight
};

}  // namespace rt::win32
