// One control of a declared window on screen: a native child window made from the control's
// declaration, and the properties the window logic reads and writes.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "runtime/window_design.h"

namespace rt::win32 {

class Win32Control {
 public:
  Win32Control(ControlDesign design, int id) : design_(std::move(design)), id_(id) {}

  const ControlDesign& design() const { return design_; }
  int id() const { return id_; }
  HWND hwnd() const { return hwnd_; }

  // Creates the native control as a child of `parent`, at `box` in the parent's client
  // pixels, in `font`. False when the system refused.
  bool create(HWND parent, const RECT& box, HFONT font);
  // Whether the operator can put the keyboard focus on it at all (group boxes and static
  // texts take none).
  bool takes_focus() const;

  // The text exactly as the logic last stored it, unless the operator has edited the field
  // since; then the text as typed (line breaks as "\r\n").
  std::string text() const;
  void set_text(std::string_view text);
  bool checked() const;
  // Checks or clears this control only (radio buttons); the window keeps one of its radio
  // buttons checked.
  void set_checked(bool checked);
  bool enabled() const;
  void set_enabled(bool enabled);

  // How far a long operation has come, 0 to 100, drawn behind the text; -1 for none.
  int progress() const { return progress_; }
  void set_progress(int percent);

  // Takes the current values from the native control and forgets it (the window is going);
  // the values stay readable afterwards.
  void release();

 private:
  bool edited_by_operator() const;

  ControlDesign design_;
  int id_;
  HWND hwnd_ = nullptr;  // destroyed with the window
  std::string text_;
  bool checked_ = false;
  bool enabled_ = true;
  int progress_ = -1;
};

}  // namespace rt::win32
