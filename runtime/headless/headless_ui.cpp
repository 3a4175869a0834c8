#include "runtime/headless/headless_ui.h"

#include "runtime/tab_order.h"
#include "runtime/window_units.h"

namespace rt {

namespace {

// The mnemonic letter of a caption ("安装(&I)" -> 'i'), or 0.
char mnemonic_of(std::string_view caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    char next = caption[i + 1];
    if (next == '&') {
      ++i;
      continue;
    }
    if (next >= 'A' && next <= 'Z') next = static_cast<char>(next - 'A' + 'a');
    return next;
  }
  return 0;
}

}  // namespace

void HeadlessUi::expect_window(std::string window_name, Operator op) {
  operators_[std::move(window_name)].push_back(std::move(op));
}

void HeadlessUi::on_message(std::function<void(const ShownMessage&)> watcher) {
  message_watcher_ = std::move(watcher);
}

void HeadlessUi::answer_folder(std::optional<std::string> folder) {
  folder_answer_ = std::move(folder);
}

void HeadlessUi::answer_file(std::optional<std::string> path) { file_answer_ = std::move(path); }

void HeadlessUi::set_screen(std::optional<std::pair<int, int>> pixels) { screen_ = pixels; }

HeadlessUi::WindowState& HeadlessUi::state(const Window& window) {
  auto [it, created] = windows_.try_emplace(&window);
  if (created) {
    // The create step: the window and its controls as declared.
    const WindowDesign& design = window.design();
    it->second.title = design.title;
    it->second.width = design.width;
    it->second.height = design.height;
    it->second.controls = ControlValues(design);
  }
  return it->second;
}

ControlValues::Control* HeadlessUi::control(const Window& window, std::string_view name) {
  return state(window).controls.find(name);
}

bool HeadlessUi::takes_input(const Window& window) const {
  return !open_stack_.empty() && open_stack_.back() == &window;
}

bool HeadlessUi::is_open(const Window& window) const {
  auto it = windows_.find(&window);
  return it != windows_.end() && it->second.open;
}

bool HeadlessUi::open_window(Window& window) {
  windows_.erase(&window);  // every opening creates the window afresh
  WindowState& s = state(window);
  s.open = true;
  s.closing = false;
  // The first tab stop has the focus when the window opens (of a radio group, the checked
  // button).
  const WindowDesign& design = window.design();
  const std::vector<TabStop> stops = tab_stops(design);
  if (!stops.empty()) {
    const TabStop& first = stops.front();
    std::size_t focused = first.controls.front();
    for (std::size_t index : first.controls)
      if (first.radio_group && design.controls[index].checked) focused = index;
    s.focus = design.controls[focused].name;
  }
  open_stack_.push_back(&window);
  window.open();

  if (s.open) {
    auto it = operators_.find(window.design().name);
    if (it != operators_.end() && !it->second.empty()) {
      Operator op = std::move(it->second.front());
      it->second.pop_front();
      op(*this, window);
    }
  }
  if (state(window).open) close_window(window);  // the operator leaves through the close box
  return true;
}

void HeadlessUi::close_window(Window& window) {
  WindowState& s = state(window);
  if (!s.open || s.closing) return;
  s.closing = true;
  window.close_query();
  s.open = false;
  std::erase(open_stack_, &window);
}

void HeadlessUi::show_message(std::string_view title, std::string_view text) {
  messages_.push_back(ShownMessage{std::string(title), std::string(text), pointer_});
  if (message_watcher_) message_watcher_(messages_.back());
}

bool HeadlessUi::ask_yes_no(std::string_view title, std::string_view text) {
  show_message(title, text);
  if (yes_no_answers_.empty()) return false;
  const bool yes = yes_no_answers_.front();
  yes_no_answers_.pop_front();
  return yes;
}

int HeadlessUi::choose_folder(std::string_view title, std::string& folder) {
  folder_titles.emplace_back(title);
  folder = folder_answer_.value_or("");
  return folder_answer_ ? 1 : 0;
}

int HeadlessUi::choose_file(std::string_view title, std::string& path, std::string& name) {
  file_titles.emplace_back(title);
  path = file_answer_.value_or("");
  auto slash = path.find_last_of("/\\");
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  return file_answer_ ? 1 : 0;
}

bool HeadlessUi::query_screen(int& width, int& height) {
  if (!screen_) return false;
  width = screen_->first;
  height = screen_->second;
  return true;
}

// The windows' one mapping, on a 96-DPI screen.
int HeadlessUi::to_window_units(int pixels, Axis axis) {
  const WindowUnits units;
  return axis == Axis::Horizontal ? units.x_units(pixels) : units.y_units(pixels);
}

void HeadlessUi::set_title(Window& window, std::string_view title) { state(window).title = title; }

void HeadlessUi::set_size(Window& window, int width, int height) {
  state(window).width = width;
  state(window).height = height;
}

void HeadlessUi::move(Window& window, int x, int y) {
  state(window).x = x;
  state(window).y = y;
}

std::string HeadlessUi::text(const Window& window, std::string_view name) {
  return state(window).controls.text(name);
}

void HeadlessUi::set_text(Window& window, std::string_view name, std::string_view text) {
  state(window).controls.set_text(name, text);
}

bool HeadlessUi::checked(const Window& window, std::string_view name) {
  return state(window).controls.checked(name);
}

void HeadlessUi::set_checked(Window& window, std::string_view name, bool checked) {
  state(window).controls.set_checked(name, checked);
}

bool HeadlessUi::enabled(const Window& window, std::string_view name) {
  return state(window).controls.enabled(name);
}

void HeadlessUi::set_enabled(Window& window, std::string_view name, bool enabled) {
  state(window).controls.set_enabled(name, enabled);
}

void HeadlessUi::set_focus(Window& window, std::string_view name) {
  if (control(window, name) != nullptr) state(window).focus = name;
}

std::string HeadlessUi::title(const Window& window) { return state(window).title; }
int HeadlessUi::width(const Window& window) { return state(window).width; }
int HeadlessUi::height(const Window& window) { return state(window).height; }
int HeadlessUi::x(const Window& window) { return state(window).x; }
int HeadlessUi::y(const Window& window) { return state(window).y; }
std::string HeadlessUi::focus(const Window& window) { return state(window).focus; }

bool HeadlessUi::click(Window& window, std::string_view name) {
  const ControlDesign* design = window.design().find(name);
  if (!takes_input(window) || design == nullptr) return false;
  if (!enabled(window, name)) return false;
  if (design->kind == ControlKind::RadioButton) return choose_radio(window, name);
  if (design->kind != ControlKind::CommandButton) return false;
  state(window).focus = name;
  window.clicked(name);
  return true;
}

bool HeadlessUi::type(Window& window, std::string_view name, std::string_view text) {
  const ControlDesign* design = window.design().find(name);
  if (!takes_input(window) || design == nullptr || !enabled(window, name)) return false;
  if (design->kind != ControlKind::SingleLineEdit && design->kind != ControlKind::MultiLineEdit)
    return false;
  state(window).focus = name;
  set_text(window, name, text);
  return true;
}

bool HeadlessUi::choose_radio(Window& window, std::string_view name) {
  const ControlDesign* design = window.design().find(name);
  if (!takes_input(window) || design == nullptr || design->kind != ControlKind::RadioButton ||
      !enabled(window, name))
    return false;
  set_checked(window, name, true);
  return true;
}

bool HeadlessUi::press_mnemonic(Window& window, char letter) {
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
  for (const ControlDesign& c : window.design().controls)
    if (c.kind == ControlKind::CommandButton && mnemonic_of(c.text) == letter)
      return click(window, c.name);
  return false;
}

bool HeadlessUi::close_box(Window& window) {
  if (!takes_input(window) || !window.design().control_menu) return false;
  close_window(window);
  return true;
}

}  // namespace rt
