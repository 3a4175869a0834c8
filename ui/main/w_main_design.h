#pragma once

#include "runtime/window_design.h"

namespace ui {

// The installer window: designed 4558 x 1980 units; its open step narrows it to 3131 so
// that the running log mle_1 (x 3154 and beyond) lies outside it.
rt::WindowDesign w_main_design();

inline constexpr int kWMainNarrowWidth = 3131;

}  // namespace ui
