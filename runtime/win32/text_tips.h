// The whole text of a static text that its box cuts off (a long server error in the status
// line, whose log copy lies outside the narrowed window), shown as a tooltip where the
// pointer rests on the text.
#pragma once

#include <windows.h>

#include "runtime/win32/win32_control.h"

namespace rt::win32 {

// Whether the static control's box shows less than its whole text.
bool text_is_cut(HWND static_control);

class TextTips {
 public:
  TextTips() = default;
  TextTips(const TextTips&) = delete;
  TextTips& operator=(const TextTips&) = delete;

  // Makes the tooltip of the window; it goes with the window.
  void attach(HWND window);
  // The control's whole text becomes its tip when the box cuts it, else it has none.
  void update(const Win32Control& control);

 private:
  HWND window_ = nullptr;
  HWND tips_ = nullptr;
};

}  // namespace rt::win32
