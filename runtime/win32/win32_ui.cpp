#include "runtime/win32/win32_ui.h"

#include <algorithm>

#include "runtime/win32/modal_loop.h"
#include "runtime/win32/pointer.h"
#include "runtime/win32/system_dialogs.h"

namespace rt {

namespace {

WindowUnits system_units() {
  HDC screen = GetDC(nullptr);
  const WindowUnits units{static_cast<double>(GetDeviceCaps(screen, LOGPIXELSX)),
                          static_cast<double>(GetDeviceCaps(screen, LOGPIXELSY))};
  ReleaseDC(nullptr, screen);
  return units;
}

}  // namespace

// The busy pointer is not shown while the operator answers a message box or a chooser.
class Win32Ui::NormalPointerWhileOpen {
 public:
  explicit NormalPointerWhileOpen(Win32Ui& ui) : ui_(ui) {
    ++ui_.answering_;
    win32::refresh_pointer();
  }
  ~NormalPointerWhileOpen() {
    --ui_.answering_;
    win32::refresh_pointer();
  }
  NormalPointerWhileOpen(const NormalPointerWhileOpen&) = delete;
  NormalPointerWhileOpen& operator=(const NormalPointerWhileOpen&) = delete;

 private:
  Win32Ui& ui_;
};

Win32Ui::Win32Ui() : units_(system_units()) {}

Win32Ui::~Win32Ui() = default;

win32::Win32Window* Win32Ui::shown(const Window& window) const {
  auto it = windows_.find(&window);
  return it == windows_.end() ? nullptr : it->second.get();
}

win32::Win32Control* Win32Ui::find(const Window& window, std::string_view control) const {
  win32::Win32Window* w = shown(window);
  return w == nullptr ? nullptr : w->find(control);
}

HWND Win32Ui::handle(const Window& window) const {
  const win32::Win32Window* w = shown(window);
  return w == nullptr ? nullptr : w->hwnd();
}

HWND Win32Ui::control(const Window& window, std::string_view name) const {
  const win32::Win32Control* c = find(window, name);
  return c == nullptr ? nullptr : c->hwnd();
}

HWND Win32Ui::handle(std::string_view window_name) const {
  for (auto it = open_.rbegin(); it != open_.rend(); ++it)
    if ((*it)->logic().design().name == window_name) return (*it)->hwnd();
  return nullptr;
}

HWND Win32Ui::control(HWND window, std::string_view name) const {
  for (win32::Win32Window* w : open_) {
    if (w->hwnd() != window) continue;
    const win32::Win32Control* c = w->find(name);
    return c == nullptr ? nullptr : c->hwnd();
  }
  return nullptr;
}

bool Win32Ui::owns(HWND window) const {
  return std::any_of(open_.begin(), open_.end(),
                     [window](const win32::Win32Window* w) { return w->hwnd() == window; });
}

bool Win32Ui::operation_in_progress() { return win32::operation_in_progress(); }

HWND Win32Ui::active_handle() const {
  for (auto it = open_.rbegin(); it != open_.rend(); ++it)
    if (IsWindowVisible((*it)->hwnd())) return (*it)->hwnd();
  return nullptr;
}

bool Win32Ui::busy_pointer_over(const win32::Win32Window& window) const {
  // Only over the window that was working when the busy pointer was set, and only while it
  // is the active one: a dialog it opens, and a message box or chooser, show the normal one.
  return busy_ && answering_ == 0 && !open_.empty() && open_.back() == &window &&
         (busy_window_ == nullptr || busy_window_ == &open_.back()->logic());
}

void Win32Ui::close_requested(Window& window) {
  // Refused under a long operation, and for a window under a modal one.
  if (win32::operation_in_progress() || open_.empty() || &open_.back()->logic() != &window) return;
  close_window(window);
}

bool Win32Ui::open_window(Window& window) {
  if (handle(window) != nullptr) return false;
  win32::WindowEvents events{.close_requested = [this, &window] { close_requested(window); },
                             .busy_pointer =
                                 [this, &window] {
                                   const win32::Win32Window* w = shown(window);
                                   return w != nullptr && busy_pointer_over(*w);
                                 }};
  auto& slot = windows_[&window];
  slot = std::make_unique<win32::Win32Window>(window, std::move(events), fonts_, brushes_);
  win32::Win32Window& shown_window = *slot;  // stays put while nested windows come and go

  HWND owner = active_handle();
  if (!shown_window.create(owner, units_)) {
    shown_window.destroy();
    return false;
  }
  open_.push_back(&shown_window);
  window.open();
  if (!shown_window.closing()) {
    // Modal: the window under it takes no input until it has closed.
    const bool disable_owner = owner != nullptr && IsWindowEnabled(owner);
    if (disable_owner) EnableWindow(owner, FALSE);
    shown_window.show();
    win32::refresh_pointer();
    win32::run_modal_loop(shown_window);
    // Enabled again before this window goes, so the system activates the owner.
    if (disable_owner) EnableWindow(owner, TRUE);
  }
  open_.erase(std::remove(open_.begin(), open_.end(), &shown_window), open_.end());
  shown_window.destroy();
  win32::refresh_pointer();
  return true;
}

void Win32Ui::close_window(Window& window) {
  win32::Win32Window* w = shown(window);
  if (w != nullptr && w->hwnd() != nullptr) w->close();
}

void Win32Ui::show_message(std::string_view title, std::string_view text) {
  NormalPointerWhileOpen pointer(*this);
  win32::show_message_box(active_handle(), title, text);
}

bool Win32Ui::ask_yes_no(std::string_view title, std::string_view text) {
  NormalPointerWhileOpen pointer(*this);
  return win32::ask_yes_no_box(active_handle(), title, text);
}

void Win32Ui::set_pointer(Pointer pointer) {
  busy_ = pointer == Pointer::Busy;
  busy_window_ = busy_ && !open_.empty() ? &open_.back()->logic() : nullptr;
  win32::refresh_pointer();
}

int Win32Ui::choose_folder(std::string_view title, std::string& folder) {
  NormalPointerWhileOpen pointer(*this);
  const auto chosen = win32::choose_folder_path(active_handle(), title);
  folder = chosen.value_or(std::string());
  return chosen ? 1 : 0;
}

int Win32Ui::choose_file(std::string_view title, std::string& path, std::string& name) {
  NormalPointerWhileOpen pointer(*this);
  const auto chosen = win32::choose_file_path(active_handle(), title);
  path = chosen.value_or(std::string());
  const std::size_t separator = path.find_last_of("\\/");
  name = separator == std::string::npos ? path : path.substr(separator + 1);
  return chosen ? 1 : 0;
}

bool Win32Ui::query_screen(int& width, int& height) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  if (w <= 0 || h <= 0) return false;
  width = w;
  height = h;
  return true;
}

int Win32Ui::to_window_units(int pixels, Axis axis) {
  return axis == Axis::Horizontal ? units_.x_units(pixels) : units_.y_units(pixels);
}

void Win32Ui::keep_painting() {
  win32::OperationInProgress operation;
  win32::repaint_windows();
}

void Win32Ui::set_progress(Window& window, std::string_view control, int percent) {
  win32::Win32Control* c = find(window, control);
  if (c == nullptr) return;
  c->set_progress(percent);
  taskbar_.show(handle(window), percent);
}

void Win32Ui::set_title(Window& window, std::string_view title) {
  if (win32::Win32Window* w = shown(window)) w->set_title(title);
}

void Win32Ui::set_size(Window& window, int width, int height) {
  if (win32::Win32Window* w = shown(window)) w->set_size(width, height);
}

void Win32Ui::move(Window& window, int x, int y) {
  if (win32::Win32Window* w = shown(window)) w->move(x, y);
}

std::string Win32Ui::text(const Window& window, std::string_view control) {
  const win32::Win32Control* c = find(window, control);
  return c == nullptr ? std::string() : c->text();
}

void Win32Ui::set_text(Window& window, std::string_view control, std::string_view text) {
  win32::Win32Window* w = shown(window);
  win32::Win32Control* c = find(window, control);
  if (w != nullptr && c != nullptr) w->set_text(*c, text);
}

bool Win32Ui::checked(const Window& window, std::string_view control) {
  const win32::Win32Control* c = find(window, control);
  return c != nullptr && c->checked();
}

void Win32Ui::set_checked(Window& window, std::string_view control, bool checked) {
  win32::Win32Window* w = shown(window);
  win32::Win32Control* c = find(window, control);
  // One radio button of the window is checked at any time: checking one clears the others,
  // and the checked one cannot be cleared on its own.
  if (w != nullptr && c != nullptr && checked) w->choose_radio(*c);
}

bool Win32Ui::enabled(const Window& window, std::string_view control) {
  const win32::Win32Control* c = find(window, control);
  return c != nullptr && c->enabled();
}

void Win32Ui::set_enabled(Window& window, std::string_view control, bool enabled) {
  if (win32::Win32Control* c = find(window, control)) c->set_enabled(enabled);
}

void Win32Ui::set_focus(Window& window, std::string_view control) {
  win32::Win32Window* w = shown(window);
  win32::Win32Control* c = find(window, control);
  if (w != nullptr && c != nullptr) w->set_focus(*c);
}

}  // namespace rt
