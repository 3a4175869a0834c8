// One control of a declared window on screen: builds its widget from the declaration and
// reads and writes the properties the window logic uses.
#pragma once

#include <QPalette>
#include <QWidget>
#include <string>
#include <string_view>

#include "runtime/window_design.h"
#include "runtime/window_units.h"

namespace rt {

// The text as shown on screen: line breaks written as "\r\n" (or a lone "\r") become the
// line breaks of the toolkit.
QString display_text(std::string_view text);

class QtControl {
 public:
  // Creates the widget as a child of `parent`, placed in window units and styled from the
  // declaration; `system` gives the system colours.
  QtControl(const ControlDesign& design, const WindowUnits& units, const QPalette& system,
            QWidget* parent);

  const ControlDesign& design() const { return design_; }
  QWidget* widget() const { return widget_; }
  // Whether the Tab key stops at the control.
  bool tab_stop() const;

  // The text exactly as the logic last stored it, unless the operator has edited the field
  // since; then the text as typed (line breaks typed into a multi-line field as "\r\n").
  std::string text() const;
  void set_text(std::string_view text);
  bool checked() const;
  void set_checked(bool checked);
  bool enabled() const;
  void set_enabled(bool enabled);

  // Takes the current values from the widget and forgets it; the values stay readable after
  // the window has closed.
  void release_widget();

 private:
  bool edited_by_operator() const;
  std::string typed_text() const;

  ControlDesign design_;
  QWidget* widget_ = nullptr;  // owned by the window's dialog
  std::string text_;
  bool checked_ = false;
  bool enabled_ = true;
};

}  // namespace rt
