// The Tab key's way through a window, one rule for every window backend.
//
// Edits and buttons with a tab value are stops, in the order of that value, ties in creation
// order. The window's radio buttons are one stop, where the group box around them all stands
// when it has a tab value, else at the lowest tab value among them; with neither they are
// reached only by clicking. Tab reaches the checked one; the arrow keys move the choice in
// reading order. Static texts, group boxes and controls with tab value 0 are never stops.
#pragma once

#include <cstddef>
#include <vector>

#include "runtime/window_design.h"

namespace rt {

struct TabStop {
  // Indices into the window's controls: one control, or the radio buttons in reading order.
  std::vector<std::size_t> controls;
  bool radio_group = false;
};

std::vector<TabStop> tab_stops(const WindowDesign& window);

// The radio buttons in the order the operator reads them: rows from the top, each from the
// left, so Right and Down move to the next one on screen.
std::vector<std::size_t> radios_in_reading_order(const WindowDesign& window);

}  // namespace rt
