#include "runtime/win32/win32_control.h"

#include <commctrl.h>

#include "runtime/win32/wide_text.h"

namespace rt::win32 {

namespace {

DWORD static_style(const ControlDesign& design, HFONT font, int box_height) {
  // Texts from the server may hold "&": shown as they are, never as mnemonics.
  DWORD style = SS_NOPREFIX;
  switch (design.alignment) {
    case Alignment::Left:
      style |= SS_LEFT;
      break;
    case Alignment::Centre:
      style |= SS_CENTER;
      break;
    case Alignment::Right:
      style |= SS_RIGHT;
      break;
  }
  // A label with room for one line shows its text on one line, centred from top to bottom
  // (so it never breaks into a second line it has no room for, and a line taller than the
  // label keeps its glyphs inside); a taller one breaks its text into lines from the top.
  HDC screen = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(screen, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(screen, &metrics);
  SelectObject(screen, previous);
  ReleaseDC(nullptr, screen);
  if (box_height < 2 * metrics.tmHeight) style |= SS_CENTERIMAGE;
  if (design.border == Border::Box) style |= WS_BORDER;
  return style;
}

DWORD edit_style(const ControlDesign& design) {
  DWORD style = ES_AUTOHSCROLL;
  if (design.alignment == Alignment::Centre) style |= ES_CENTER;
  if (design.alignment == Alignment::Right) style |= ES_RIGHT;
  if (design.password) style |= ES_PASSWORD;
  if (design.kind == ControlKind::MultiLineEdit) {
    style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL;
    if (design.scroll_bars) style |= WS_HSCROLL | WS_VSCROLL;
  }
  if (design.border == Border::Box) style |= WS_BORDER;
  return style;
}

const wchar_t* class_name(ControlKind kind) {
  switch (kind) {
    case ControlKind::StaticText:
      return WC_STATICW;
    case ControlKind::SingleLineEdit:
    case ControlKind::MultiLineEdit:
      return WC_EDITW;
    case ControlKind::CommandButton:
    case ControlKind::RadioButton:
    case ControlKind::GroupBox:
      return WC_BUTTONW;
  }
  return WC_STATICW;
}

DWORD kind_style(const ControlDesign& design, HFONT font, int box_height) {
  switch (design.kind) {
    case ControlKind::StaticText:
      return static_style(design, font, box_height);
    case ControlKind::SingleLineEdit:
    case ControlKind::MultiLineEdit:
      return edit_style(design);
    case ControlKind::CommandButton:
      return BS_PUSHBUTTON;  // never the default button: Enter presses nothing
    case ControlKind::RadioButton:
      return BS_RADIOBUTTON;  // the window checks it, so all radio buttons form one group
    case ControlKind::GroupBox:
      return BS_GROUPBOX;
  }
  return 0;
}

// A raised or sunken border drawn around the control's whole box.
DWORD extended_style(const ControlDesign& design) {
  return design.border == Border::Lowered3D ? WS_EX_CLIENTEDGE : 0;
}

std::wstring shown_text(const ControlDesign& design, std::string_view text) {
  return design.kind == ControlKind::MultiLineEdit ? with_crlf(wide(text)) : wide(text);
}

}  // namespace

bool Win32Control::create(HWND parent, const RECT& box, HFONT font) {
  text_ = design_.text;
  checked_ = design_.checked;
  enabled_ = design_.enabled;
  // Overlapping controls are drawn in their stacking order.
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | kind_style(design_, font, box.bottom - box.top);
  if (design_.visible) style |= WS_VISIBLE;
  // Radio buttons: only the checked one is a tab stop (set_checked below).
  if (takes_focus() && design_.kind != ControlKind::RadioButton && design_.tab_order > 0)
    style |= WS_TABSTOP;
  hwnd_ = CreateWindowExW(
      extended_style(design_), class_name(design_.kind), shown_text(design_, text_).c_str(), style,
      box.left, box.top, box.right - box.left, box.bottom - box.top, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)), GetModuleHandleW(nullptr), nullptr);
  if (hwnd_ == nullptr) return false;
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (design_.kind == ControlKind::SingleLineEdit || design_.kind == ControlKind::MultiLineEdit)
    SendMessageW(hwnd_, EM_SETLIMITTEXT, 0, 0);  // the fields take any length
  set_checked(checked_);
  set_enabled(enabled_);
  return true;
}

bool Win32Control::takes_focus() const {
  return design_.kind != ControlKind::StaticText && design_.kind != ControlKind::GroupBox;
}

std::string Win32Control::text() const {
  if (hwnd_ != nullptr && edited_by_operator()) return narrow(window_text(hwnd_));
  return text_;
}

void Win32Control::set_text(std::string_view text) {
  text_.assign(text);
  if (hwnd_ == nullptr) return;
  SetWindowTextW(hwnd_, shown_text(design_, text).c_str());
  if (design_.kind == ControlKind::SingleLineEdit || design_.kind == ControlKind::MultiLineEdit)
    SendMessageW(hwnd_, EM_SETMODIFY, FALSE, 0);
}

bool Win32Control::checked() const {
  if (hwnd_ != nullptr && design_.kind == ControlKind::RadioButton)
    return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  return checked_;
}

void Win32Control::set_checked(bool checked) {
  if (design_.kind != ControlKind::RadioButton) return;
  checked_ = checked;
  if (hwnd_ == nullptr) return;
  SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  // Tab reaches the checked radio button of the group, and only that one.
  const LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  SetWindowLongPtrW(hwnd_, GWL_STYLE, checked ? style | WS_TABSTOP : style & ~WS_TABSTOP);
}

bool Win32Control::enabled() const {
  return hwnd_ != nullptr ? IsWindowEnabled(hwnd_) != FALSE : enabled_;
}

void Win32Control::set_enabled(bool enabled) {
  enabled_ = enabled;
  if (hwnd_ != nullptr) EnableWindow(hwnd_, enabled ? TRUE : FALSE);
}

void Win32Control::set_progress(int percent) {
  progress_ = percent < 0 ? -1 : (percent > 100 ? 100 : percent);
  if (hwnd_ != nullptr) InvalidateRect(hwnd_, nullptr, TRUE);
}

void Win32Control::release() {
  if (hwnd_ == nullptr) return;
  text_ = text();
  checked_ = checked();
  enabled_ = enabled();
  hwnd_ = nullptr;
}

bool Win32Control::edited_by_operator() const {
  if (design_.kind != ControlKind::SingleLineEdit && design_.kind != ControlKind::MultiLineEdit)
    return false;
  return SendMessageW(hwnd_, EM_GETMODIFY, 0, 0) != 0;
}

}  // namespace rt::win32
