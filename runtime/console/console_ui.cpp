#include "runtime/console/console_ui.h"

#include "runtime/window_units.h"

namespace rt {

void ConsoleUi::respond_to(std::string window_name, Responder responder) {
  responders_[std::move(window_name)] = std::move(responder);
}

ConsoleUi::WindowState& ConsoleUi::state(const Window& window) {
  auto [it, created] = windows_.try_emplace(&window);
  if (created) it->second.controls = ControlValues(window.design());
  return it->second;
}

bool ConsoleUi::open_window(Window& window) {
  windows_.erase(&window);  // every opening creates the window afresh
  state(window).open = true;
  window.open();
  if (state(window).open) {
    auto it = responders_.find(window.design().name);
    if (it != responders_.end()) it->second(*this, window);
  }
  close_window(window);
  windows_.erase(&window);  // the window object may go away once it has closed
  return true;
}

void ConsoleUi::close_window(Window& window) {
  WindowState& s = state(window);
  if (!s.open || s.closing) return;
  s.closing = true;
  window.close_query();
  s.open = false;
  s.closing = false;
}

void ConsoleUi::show_message(std::string_view title, std::string_view text) {
  if (message_observer_) message_observer_(title, text);
}

int ConsoleUi::choose_folder(std::string_view /*title*/, std::string& folder) {
  folder.clear();
  return 0;
}

int ConsoleUi::choose_file(std::string_view /*title*/, std::string& path, std::string& name) {
  path.clear();
  name.clear();
  return 0;
}

bool ConsoleUi::query_screen(int& /*width*/, int& /*height*/) { return false; }

int ConsoleUi::to_window_units(int pixels, Axis axis) {
  const WindowUnits units;
  return axis == Axis::Horizontal ? units.x_units(pixels) : units.y_units(pixels);
}

void ConsoleUi::set_progress(Window& window, std::string_view control, int percent) {
  if (progress_observer_) progress_observer_(window, control, percent);
}

void ConsoleUi::set_title(Window& /*window*/, std::string_view /*title*/) {}
void ConsoleUi::set_size(Window& /*window*/, int /*width*/, int /*height*/) {}
void ConsoleUi::move(Window& /*window*/, int /*x*/, int /*y*/) {}

std::string ConsoleUi::text(const Window& window, std::string_view name) {
  return state(window).controls.text(name);
}

void ConsoleUi::set_text(Window& window, std::string_view name, std::string_view text) {
  ControlValues& controls = state(window).controls;
  if (controls.find(name) == nullptr) return;
  controls.set_text(name, text);
  if (text_observer_) text_observer_(window, name, controls.text(name));
}

bool ConsoleUi::checked(const Window& window, std::string_view name) {
  return state(window).controls.checked(name);
}

void ConsoleUi::set_checked(Window& window, std::string_view name, bool checked) {
  state(window).controls.set_checked(name, checked);
}

bool ConsoleUi::enabled(const Window& window, std::string_view name) {
  return state(window).controls.enabled(name);
}

void ConsoleUi::set_enabled(Window& window, std::string_view name, bool enabled) {
  state(window).controls.set_enabled(name, enabled);
}

}  // namespace rt
