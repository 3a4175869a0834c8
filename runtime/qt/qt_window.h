// A declared window on screen: a modal dialog built from the window's declaration, with its
// controls as child widgets named after them.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "runtime/qt/qt_control.h"
#include "runtime/qt/window_dialog.h"
#include "runtime/ui.h"
#include "runtime/window_units.h"

namespace rt {

struct QtWindow {
  std::unique_ptr<WindowDialog> dialog;  // null once the window has closed
  std::vector<QtControl> controls;       // creation order
  bool moved = false;                    // placed by the window logic: not centred

  QtControl* find(std::string_view name);
};

// Creates the dialog over `parent` (null: a window of its own) with the declared size,
// decorations and colours, and its controls: stacked so that of two overlapping controls the
// earlier one lies on top, and in a Tab order of ascending tab values (ties in creation
// order), the focus on the first. The dialog's close query and button clicks go to `window`.
QtWindow build_window(Window& window, const WindowUnits& units, QWidget* parent);

// Centres the dialog, at its current size, on the primary screen.
void centre_on_screen(QWidget& dialog);

}  // namespace rt
