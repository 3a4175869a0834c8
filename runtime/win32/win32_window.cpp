#include "runtime/win32/win32_window.h"

#include <commctrl.h>

#include <algorithm>

#include "runtime/win32/control_painting.h"
#include "runtime/win32/keyboard.h"
#include "runtime/win32/modal_loop.h"
#include "runtime/win32/wide_text.h"

namespace rt::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"db_install_pos.window";
constexpr int kApplicationIcon = 1000;  // the program's icon resource
constexpr int kFirstControlId = 100;    // clear of IDOK, IDCANCEL and the other dialog ids

HICON application_icon(int metric_x, int metric_y) {
  return static_cast<HICON>(LoadImageW(
      GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kApplicationIcon), IMAGE_ICON,
      GetSystemMetrics(metric_x), GetSystemMetrics(metric_y), LR_DEFAULTCOLOR | LR_SHARED));
}

DWORD window_style(const WindowDesign& design) {
  DWORD style = WS_POPUP | WS_CLIPCHILDREN;  // fixed size: no sizing border, no min/max box
  if (design.title_bar) {
    style |= WS_CAPTION;
    if (design.control_menu) style |= WS_SYSMENU;
  } else if (design.border) {
    style |= WS_BORDER;
  }
  return style;
}

// A window of its own (the installer window) has a taskbar button; an owned one does not.
DWORD window_ex_style(HWND owner) { return owner == nullptr ? WS_EX_APPWINDOW : 0; }

// The control menu of a fixed-size window offers what it can do: move and close.
void trim_control_menu(HWND window) {
  HMENU menu = GetSystemMenu(window, FALSE);
  if (menu == nullptr) return;
  for (UINT command : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE})
    DeleteMenu(menu, command, MF_BYCOMMAND);
}

RECT designed_box(const ControlDesign& c, const WindowUnits& units) {
  const int left = units.x_pixels(c.x), top = units.y_pixels(c.y);
  return RECT{left, top, left + units.x_length(c.x, c.width), top + units.y_length(c.y, c.height)};
}

// A label's text keeps clear of controls that lie over a whole end of its box (an entry field
// over the end of its label): the label ends where the upper control begins, so no character
// of it is hidden. What is cut off lay under the upper control anyway.
void keep_label_texts_clear(const std::vector<Win32Control>& controls, std::vector<RECT>& boxes) {
  for (std::size_t label = 0; label < controls.size(); ++label) {
    if (controls[label].design().kind != ControlKind::StaticText) continue;
    RECT& box = boxes[label];
    for (std::size_t upper = 0; upper < label; ++upper) {  // created earlier: on top
      if (!controls[upper].design().visible) continue;
      const RECT& cover = boxes[upper];
      RECT common;
      if (!IntersectRect(&common, &box, &cover)) continue;
      if (common.top > box.top || common.bottom < box.bottom) continue;  // not the whole height
      if (common.right == box.right && common.left > box.left)
        box.right = common.left;
      else if (common.left == box.left && common.right < box.right)
        box.left = common.right;
    }
  }
}

}  // namespace

Win32Window::Win32Window(Window& logic, WindowEvents events, Fonts& fonts, Brushes& brushes)
    : logic_(logic), events_(std::move(events)), fonts_(fonts), brushes_(brushes) {}

Win32Window::~Win32Window() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

bool Win32Window::create(HWND owner, const WindowUnits& units) {
  static const ATOM window_class = [] {
    WNDCLASSEXW c{};
    c.cbSize = sizeof(c);
    c.lpfnWndProc = &Win32Window::procedure;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hIcon = application_icon(SM_CXICON, SM_CYICON);
    c.hIconSm = application_icon(SM_CXSMICON, SM_CYSMICON);
    c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    c.lpszClassName = kWindowClass;  // no background brush: WM_ERASEBKGND paints it
    return RegisterClassExW(&c);
  }();
  if (window_class == 0) return false;

  units_ = units;
  const WindowDesign& design = logic_.design();
  if (CreateWindowExW(window_ex_style(owner), kWindowClass, wide(design.title).c_str(),
                      window_style(design), CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, owner, nullptr,
                      GetModuleHandleW(nullptr), this) == nullptr)
    return false;
  if (design.title_bar && design.control_menu) trim_control_menu(hwnd_);
  set_size(design.width, design.height);
  create_controls();
  // The mnemonic letters of the buttons show underlined from the start.
  SendMessageW(hwnd_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL), 0);
  return true;
}

void Win32Window::create_controls() {
  const WindowDesign& design = logic_.design();
  controls_.clear();
  controls_.reserve(design.controls.size());
  std::vector<RECT> boxes;
  for (std::size_t i = 0; i < design.controls.size(); ++i) {
    controls_.emplace_back(design.controls[i], kFirstControlId + static_cast<int>(i));
    boxes.push_back(designed_box(design.controls[i], units_));
  }
  keep_label_texts_clear(controls_, boxes);

  HWND above = HWND_TOP;
  bool previous_was_radio = false;
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    Win32Control& c = controls_[i];
    if (!c.create(hwnd_, boxes[i], fonts_.font(c.design().font, units_))) continue;
    const ControlKind kind = c.design().kind;
    if (kind == ControlKind::StaticText || kind == ControlKind::GroupBox)
      SetWindowSubclass(c.hwnd(), &Win32Window::control_procedure, i,
                        reinterpret_cast<DWORD_PTR>(this));
    // A run of radio buttons is one group: WS_GROUP starts it, the next control ends it.
    const bool radio = kind == ControlKind::RadioButton;
    if (!radio || !previous_was_radio)
      SetWindowLongPtrW(c.hwnd(), GWL_STYLE, GetWindowLongPtrW(c.hwnd(), GWL_STYLE) | WS_GROUP);
    previous_was_radio = radio;
    // Stacking: the first created lies on top.
    SetWindowPos(c.hwnd(), above, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
    above = c.hwnd();
  }

  tips_.attach(hwnd_);
  for (Win32Control& c : controls_)
    if (c.design().kind == ControlKind::StaticText) tips_.update(c);

  // Exactly one radio button is checked at any time.
  auto first_radio = std::find_if(controls_.begin(), controls_.end(), [](const Win32Control& c) {
    return c.design().kind == ControlKind::RadioButton;
  });
  auto checked = std::find_if(controls_.begin(), controls_.end(), [](const Win32Control& c) {
    return c.design().kind == ControlKind::RadioButton && c.checked();
  });
  if (checked != controls_.end())
    choose_radio(*checked);
  else if (first_radio != controls_.end())
    choose_radio(*first_radio);
}

void Win32Window::show() {
  if (!moved_) {
    // Centred on the primary screen's work area, at the size the open step left it.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    RECT frame;
    GetWindowRect(hwnd_, &frame);
    const RECT& area = monitor.rcWork;
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetWindowPos(hwnd_, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  restore_focus();  // where the open step put it, else on the first tab stop
  UpdateWindow(hwnd_);
}

void Win32Window::destroy() {
  for (Win32Control& c : controls_) c.release();
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  hwnd_ = nullptr;
  focus_ = nullptr;
}

Win32Control* Win32Window::find(std::string_view name) {
  for (Win32Control& c : controls_)
    if (c.design().name == name) return &c;
  return nullptr;
}

Win32Control* Win32Window::find(HWND control) {
  if (control == nullptr) return nullptr;
  for (Win32Control& c : controls_)
    if (c.hwnd() == control) return &c;
  return nullptr;
}

void Win32Window::set_title(std::string_view title) {
  if (hwnd_ != nullptr) SetWindowTextW(hwnd_, wide(title).c_str());
}

void Win32Window::set_size(int width, int height) {
  if (hwnd_ == nullptr) return;
  RECT frame{0, 0, units_.x_pixels(width), units_.y_pixels(height)};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::move(int x, int y) {
  if (hwnd_ == nullptr) return;
  SetWindowPos(hwnd_, nullptr, units_.x_pixels(x), units_.y_pixels(y), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  moved_ = true;
}

void Win32Window::set_text(Win32Control& control, std::string_view text) {
  control.set_text(text);
  if (control.design().kind == ControlKind::StaticText) tips_.update(control);
}

void Win32Window::close() {
  if (closing_) return;
  closing_ = true;
  logic_.close_query();
  if (hwnd_ != nullptr) PostMessageW(hwnd_, WM_NULL, 0, 0);  // wakes the modal loop
}

void Win32Window::set_focus(Win32Control& control) {
  if (control.hwnd() == nullptr) return;
  focus_ = control.hwnd();
  if (hwnd_ != nullptr && IsWindowVisible(hwnd_) && IsWindowEnabled(hwnd_))
    SetFocus(control.hwnd());
}

void Win32Window::choose_radio(Win32Control& control) {
  if (control.design().kind != ControlKind::RadioButton) return;
  for (Win32Control& c : controls_)
    if (c.design().kind == ControlKind::RadioButton) c.set_checked(&c == &control);
}

void Win32Window::press(Win32Control& control) {
  if (!takes_input() || !control.enabled()) return;
  switch (control.design().kind) {
    case ControlKind::RadioButton:
      choose_radio(control);
      break;
    case ControlKind::CommandButton:
      logic_.clicked(control.design().name);
      break;
    default:
      break;
  }
}

bool Win32Window::takes_input() const {
  return hwnd_ != nullptr && !closing_ && IsWindowVisible(hwnd_) && IsWindowEnabled(hwnd_) &&
         !operation_in_progress();
}

void Win32Window::remember_focus() {
  HWND focus = GetFocus();
  if (focus != nullptr && IsChild(hwnd_, focus)) focus_ = focus;
}

void Win32Window::restore_focus() {
  if (focus_ != nullptr && IsWindow(focus_) && IsWindowEnabled(focus_)) {
    SetFocus(focus_);
    return;
  }
  const std::vector<Win32Control*> stops = tab_sequence(*this);
  if (!stops.empty()) SetFocus(stops.front()->hwnd());
}

LRESULT CALLBACK Win32Window::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  return self != nullptr ? self->handle(message, wparam, lparam)
                         : DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT Win32Window::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      paint_background(reinterpret_cast<HDC>(wparam));
      return 1;
    case WM_PRINTCLIENT:  // a themed control drawing what lies behind it
      paint_background(reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      if (find(reinterpret_cast<HWND>(lparam)) != nullptr)
        return control_colours(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
      break;
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED && lparam != 0)
        if (Win32Control* c = find(reinterpret_cast<HWND>(lparam))) press(*c);
      return 0;  // IDOK and IDCANCEL (Enter, Escape) do nothing
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      if (header->code != NM_CUSTOMDRAW) break;
      const Win32Control* c = find(header->hwndFrom);
      if (c != nullptr && c->design().kind == ControlKind::RadioButton)
        return draw_radio_button(*reinterpret_cast<const NMCUSTOMDRAW*>(lparam), *c, brushes_);
      break;
    }
    case WM_SETCURSOR:
      if (events_.busy_pointer && events_.busy_pointer()) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE)
        remember_focus();
      else
        restore_focus();
      return 0;
    case WM_CLOSE:
      if (events_.close_requested) events_.close_requested();
      return 0;  // the window service destroys the window once its loop has ended
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

LRESULT Win32Window::control_colours(HDC dc, HWND control) {
  const ControlDesign& design = find(control)->design();
  SetTextColor(dc, colour_ref(design.text_colour));
  SetBkColor(dc, colour_ref(design.background));
  return reinterpret_cast<LRESULT>(brushes_.brush(design.background));
}

void Win32Window::paint_background(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  FillRect(dc, &client, brushes_.brush(logic_.design().background));
  // Group boxes are filled in their own colour beneath the controls they enclose.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    if (it->design().kind != ControlKind::GroupBox || it->hwnd() == nullptr ||
        !IsWindowVisible(it->hwnd()))
      continue;
    RECT box;
    GetWindowRect(it->hwnd(), &box);
    MapWindowPoints(HWND_DESKTOP, hwnd_, reinterpret_cast<POINT*>(&box), 2);
    FillRect(dc, &box, brushes_.brush(it->design().background));
  }
}

LRESULT CALLBACK Win32Window::control_procedure(HWND hwnd, UINT message, WPARAM wparam,
                                                LPARAM lparam, UINT_PTR index, DWORD_PTR window) {
  auto* self = reinterpret_cast<Win32Window*>(window);
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, &Win32Window::control_procedure, index);
    return DefSubclassProc(hwnd, message, wparam, lparam);
  }
  if (index >= self->controls_.size() || self->controls_[index].hwnd() != hwnd)
    return DefSubclassProc(hwnd, message, wparam, lparam);
  return self->handle_control(self->controls_[index], message, wparam, lparam);
}

LRESULT Win32Window::handle_control(Win32Control& control, UINT message, WPARAM wparam,
                                    LPARAM lparam) {
  HWND hwnd = control.hwnd();
  const ControlKind kind = control.design().kind;
  if (kind == ControlKind::GroupBox) {
    if (message == WM_ERASEBKGND) return 1;  // the paint covers it all
    if (message == WM_PAINT) {
      paint_group_box(hwnd, control, brushes_);
      return 0;
    }
  }
  if (kind == ControlKind::StaticText && control.progress() >= 0) {
    if (message == WM_ERASEBKGND) return 1;
    if (message == WM_PAINT) {
      paint_static_with_progress(hwnd, control, brushes_);
      return 0;
    }
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

}  // namespace rt::win32
