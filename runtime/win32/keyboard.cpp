#include "runtime/win32/keyboard.h"

#include <algorithm>
#include <cwctype>

#include "runtime/tab_order.h"
#include "runtime/win32/wide_text.h"

namespace rt::win32 {

namespace {

bool usable(const Win32Control& control) {
  return control.hwnd() != nullptr && IsWindowVisible(control.hwnd()) &&
         IsWindowEnabled(control.hwnd());
}

bool inside_client_area(HWND window, const Win32Control& control) {
  RECT client, box, common;
  GetClientRect(window, &client);
  GetWindowRect(control.hwnd(), &box);
  MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&box), 2);
  return IntersectRect(&common, &client, &box) != FALSE;
}

bool is_radio(const Win32Control* control) {
  return control != nullptr && control->design().kind == ControlKind::RadioButton;
}

void move_focus(Win32Window& window, bool forward) {
  const std::vector<Win32Control*> stops = tab_sequence(window);
  if (stops.empty()) return;
  const Win32Control* current = window.find(GetFocus());
  auto it = std::find(stops.begin(), stops.end(), current);
  std::size_t next = 0;
  if (it == stops.end())
    next = forward ? 0 : stops.size() - 1;
  else if (forward)
    next = (static_cast<std::size_t>(it - stops.begin()) + 1) % stops.size();
  else
    next = (static_cast<std::size_t>(it - stops.begin()) + stops.size() - 1) % stops.size();
  Win32Control& target = *stops[next];
  window.set_focus(target);
  // A field reached by Tab has its whole text selected, as in every dialog.
  if (target.design().kind == ControlKind::SingleLineEdit ||
      target.design().kind == ControlKind::MultiLineEdit)
    SendMessageW(target.hwnd(), EM_SETSEL, 0, -1);
}

// The usable radio buttons in reading order, so Right and Down move to the next one on screen.
std::vector<Win32Control*> radios_in_reading_order(Win32Window& window) {
  std::vector<Win32Control*> radios;
  if (window.controls().size() != window.logic().design().controls.size()) return radios;
  for (std::size_t index : rt::radios_in_reading_order(window.logic().design())) {
    Win32Control& c = window.controls()[index];
    if (usable(c)) radios.push_back(&c);
  }
  return radios;
}

void move_radio_choice(Win32Window& window, Win32Control& from, bool forward) {
  const std::vector<Win32Control*> radios = radios_in_reading_order(window);
  auto it = std::find(radios.begin(), radios.end(), &from);
  if (it == radios.end()) return;
  const std::size_t here = static_cast<std::size_t>(it - radios.begin());
  const std::size_t next =
      forward ? (here + 1) % radios.size() : (here + radios.size() - 1) % radios.size();
  window.set_focus(*radios[next]);
  window.choose_radio(*radios[next]);
}

bool press_mnemonic(Win32Window& window, wchar_t letter) {
  const wchar_t wanted = static_cast<wchar_t>(std::towlower(letter));
  for (Win32Control& c : window.controls()) {
    if (c.design().kind != ControlKind::CommandButton || !usable(c)) continue;
    if (mnemonic(wide(c.design().text)) != wanted) continue;
    window.press(c);
    return true;
  }
  return false;
}

bool wants_all_keys(HWND control, const MSG& message) {
  const LRESULT code =
      SendMessageW(control, WM_GETDLGCODE, message.wParam, reinterpret_cast<LPARAM>(&message));
  return (code & DLGC_WANTALLKEYS) != 0;
}

}  // namespace

std::vector<Win32Control*> tab_sequence(Win32Window& window) {
  std::vector<Win32Control*> stops;
  if (window.controls().size() != window.logic().design().controls.size()) return stops;
  auto reachable = [&](const Win32Control& c) {
    return c.takes_focus() && usable(c) && inside_client_area(window.hwnd(), c);
  };
  for (const TabStop& stop : tab_stops(window.logic().design())) {
    for (std::size_t index : stop.controls) {
      Win32Control& c = window.controls()[index];
      // Of the radio group, Tab reaches the checked button only.
      if (reachable(c) && (!stop.radio_group || c.checked())) stops.push_back(&c);
    }
  }
  return stops;
}

wchar_t mnemonic(std::wstring_view caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != L'&') continue;
    if (caption[i + 1] == L'&') {
      ++i;
      continue;
    }
    return static_cast<wchar_t>(std::towlower(caption[i + 1]));
  }
  return 0;
}

bool handle_dialog_key(Win32Window& window, const MSG& message) {
  if (message.hwnd != window.hwnd() && !IsChild(window.hwnd(), message.hwnd)) return false;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  switch (message.message) {
    case WM_KEYDOWN:
      switch (message.wParam) {
        case VK_TAB:
          if (ctrl) return false;
          move_focus(window, GetKeyState(VK_SHIFT) >= 0);
          return true;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          Win32Control* focus = window.find(GetFocus());
          if (!is_radio(focus)) return false;
          move_radio_choice(window, *focus,
                            message.wParam == VK_RIGHT || message.wParam == VK_DOWN);
          return true;
        }
        case VK_RETURN:
          return !wants_all_keys(message.hwnd, message);
        case VK_ESCAPE:
          return true;
        default:
          return false;
      }
    case WM_SYSCHAR:
      return press_mnemonic(window, static_cast<wchar_t>(message.wParam));
    default:
      return false;
  }
}

}  // namespace rt::win32
