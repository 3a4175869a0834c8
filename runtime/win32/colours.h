// Colours of the declared windows: fixed RGB values and system colours, which follow the
// colour scheme the operator has chosen.
#pragma once

#include <windows.h>

#include <map>

#include "runtime/window_design.h"

namespace rt::win32 {

COLORREF colour_ref(const Colour& colour);

// Solid brushes for the colours in use, made once and deleted with the cache. System colours
// use the system's own brushes, which change with the colour scheme.
class Brushes {
 public:
  Brushes() = default;
  ~Brushes();
  Brushes(const Brushes&) = delete;
  Brushes& operator=(const Brushes&) = delete;

  HBRUSH brush(const Colour& colour);

 private:
  std::map<COLORREF, HBRUSH> solid_;
};

}  // namespace rt::win32
