#include "runtime/win32/text_tips.h"

#include <commctrl.h>

#include <string>

#include "runtime/win32/wide_text.h"

namespace rt::win32 {

bool text_is_cut(HWND static_control) {
  const std::wstring text = window_text(static_control);
  if (text.empty()) return false;
  RECT room;
  GetClientRect(static_control, &room);
  HDC dc = GetDC(static_control);
  HGDIOBJ previous =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(static_control, WM_GETFONT, 0, 0)));
  const bool one_line = (GetWindowLongPtrW(static_control, GWL_STYLE) & SS_CENTERIMAGE) != 0;
  RECT needed{0, 0, room.right, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
            DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | (one_line ? DT_SINGLELINE : DT_WORDBREAK));
  SelectObject(dc, previous);
  ReleaseDC(static_control, dc);
  return needed.right > room.right || (!one_line && needed.bottom > room.bottom);
}

void TextTips::attach(HWND window) {
  window_ = window;
  tips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                          WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, GetModuleHandleW(nullptr),
                          nullptr);
  if (tips_ != nullptr) SendMessageW(tips_, TTM_SETMAXTIPWIDTH, 0, 600);  // long texts wrap
}

void TextTips::update(const Win32Control& control) {
  if (tips_ == nullptr || control.hwnd() == nullptr) return;
  // The tool is the control's area of the window: a static text lets the mouse through.
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_SUBCLASS;
  tool.hwnd = window_;
  tool.uId = static_cast<UINT_PTR>(control.id());
  SendMessageW(tips_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  const bool shown = (GetWindowLongPtrW(control.hwnd(), GWL_STYLE) & WS_VISIBLE) != 0;
  if (!shown || !text_is_cut(control.hwnd())) return;

  std::wstring text = window_text(control.hwnd());
  GetWindowRect(control.hwnd(), &tool.rect);
  MapWindowPoints(HWND_DESKTOP, window_, reinterpret_cast<POINT*>(&tool.rect), 2);
  tool.lpszText = text.data();
  SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace rt::win32
