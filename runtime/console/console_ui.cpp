#include "runtime/console/console_ui.h"

#include "runtime/window_units.h"

namespace rt {

void ConsoleUi::respond_to(std::string window_name, Responder responder) {
  responders_[std::move(window_name)] = std::move(responder);
}

ConsoleUi::WindowState& ConsoleUi::state(const Window& window) {
  auto [it, created] = windows_.try_emplace(&window);
  if (created) {
    for (const ControlDesign& c : window.design().controls)
      it->second.controls[c.name] = ControlState{c.text, c.checked, c.enabled};
  }
  return it->second;
}

ConsoleUi::ControlState* ConsoleUi::control(const Window& window, std::string_view name) {
  WindowState& s = state(window);
  auto it = s.controls.find(name);
  return it == s.controls.end() ? nullptr : &it->second;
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
  ControlState* c = control(window, name);
  return c ? c->text : std::string();
}

void ConsoleUi::set_text(Window& window, std::string_view name, std::string_view text) {
  ControlState* c = control(window, name);
  if (c == nullptr) return;
  c->text = text;
  if (text_observer_) text_observer_(window, name, c->text);
}

bool ConsoleUi::checked(const Window& window, std::string_view name) {
  ControlState* c = control(window, name);
  return c != nullptr && c->checked;
}

void ConsoleUi::set_checked(Window& window, std::string_view name, bool checked) {
  const ControlDesign* design = window.design().find(name);
  ControlState* c = control(window, name);
  if (design == nullptr || c == nullptr) return;
  if (design->kind == ControlKind::RadioButton && checked) {
    // The window's radio buttons form one group: choosing one clears the others.
    for (const ControlDesign& other : window.design().controls)
      if (other.kind == ControlKind::RadioButton) control(window, other.name)->checked = false;
  }
  c->checked = checked;
}

bool ConsoleUi::enabled(const Window& window, std::string_view name) {
  ControlState* c = control(window, name);
  return c != nullptr && c->enabled;
}

void ConsoleUi::set_enabled(Window& window, std::string_view name, bool enabled) {
  if (ControlState* c = control(window, name)) c->enabled = enabled;
}

}  // namespace rt
