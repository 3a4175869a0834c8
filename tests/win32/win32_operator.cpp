#include "win32_operator.h"

#include <map>

#include "runtime/win32/wide_text.h"

namespace win32_operator {

namespace {

using rt::win32::narrow;
using rt::win32::wide;
using rt::win32::window_text;

constexpr int kMessageBoxText = 0xFFFF;  // the static text of a system message box
constexpr UINT kTick = 15;               // milliseconds between two looks at the screen

std::map<UINT_PTR, Script*>& running_scripts() {
  static std::map<UINT_PTR, Script*> scripts;
  return scripts;
}

std::wstring class_of(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

bool has_descendant_of_class(HWND parent, const wchar_t* class_name) {
  struct Search {
    const wchar_t* class_name;
    bool found = false;
  } search{class_name};
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM data) WINAPI -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (class_of(child) == s->class_name) s->found = true;
        return !s->found;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> visible_thread_windows() {
  std::vector<HWND> windows;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM data) WINAPI -> BOOL {
        if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

LPARAM key_data(UINT key, bool alt, bool release) {
  LPARAM data = 1 | static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
  if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) data |= 1 << 24;
  if (alt) data |= 1 << 29;
  if (release) data |= static_cast<LPARAM>(3u) << 30;
  return data;
}

std::string describe(HWND window) {
  if (window == nullptr) return "nothing";
  return "'" + title_of(window) + "' (" + narrow(class_of(window)) + ")";
}

HWND focus_in(HWND window) {
  HWND focus = GetFocus();
  return focus != nullptr && (focus == window || IsChild(window, focus)) ? focus : window;
}

}  // namespace

HWND active_window() {
  HWND active = GetActiveWindow();
  if (active != nullptr && IsWindowVisible(active) && IsWindowEnabled(active)) return active;
  for (HWND window : visible_thread_windows())
    if (IsWindowEnabled(window)) return window;
  return nullptr;
}

bool is_message_box(HWND window) {
  return window != nullptr && class_of(window) == L"#32770" &&
         GetDlgItem(window, kMessageBoxText) != nullptr &&
         !has_descendant_of_class(window, L"Edit");
}

bool is_chooser(HWND window) {
  return window != nullptr && class_of(window) == L"#32770" && !is_message_box(window);
}

std::string title_of(HWND window) { return narrow(window_text(window)); }

std::optional<ShownMessage> read_message(HWND box) {
  if (!is_message_box(box)) return std::nullopt;
  return ShownMessage{title_of(box), narrow(window_text(GetDlgItem(box, kMessageBoxText)))};
}

bool click(HWND control) {
  RECT box;
  if (control == nullptr || !GetClientRect(control, &box)) return false;
  const LPARAM middle = MAKELPARAM(box.right / 2, box.bottom / 2);
  return PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, middle) &&
         PostMessageW(control, WM_LBUTTONUP, 0, middle);
}

namespace {

bool type_over(HWND field, int from, std::string_view text) {
  if (field == nullptr) return false;
  SetFocus(field);
  SendMessageW(field, EM_SETSEL, from, GetWindowTextLengthW(field));
  for (wchar_t unit : wide(text))
    if (!PostMessageW(field, WM_CHAR, unit, 1)) return false;
  return true;
}

}  // namespace

bool type(HWND field, std::string_view text) {
  return field != nullptr && type_over(field, GetWindowTextLengthW(field), text);
}

bool replace(HWND field, std::string_view text) { return type_over(field, 0, text); }

bool press_key(HWND target, UINT key) {
  return target != nullptr && PostMessageW(target, WM_KEYDOWN, key, key_data(key, false, false)) &&
         PostMessageW(target, WM_KEYUP, key, key_data(key, false, true));
}

bool press_alt(HWND target, wchar_t letter) {
  const UINT key = static_cast<UINT>(towupper(letter));
  return target != nullptr &&
         PostMessageW(target, WM_SYSKEYDOWN, key, key_data(key, true, false)) &&
         PostMessageW(target, WM_SYSKEYUP, key, key_data(key, true, true));
}

bool press_alt_f4(HWND target) {
  return target != nullptr &&
         PostMessageW(target, WM_SYSKEYDOWN, VK_F4, key_data(VK_F4, true, false)) &&
         PostMessageW(target, WM_SYSKEYUP, VK_F4, key_data(VK_F4, true, true));
}

bool close_box(HWND window) {
  return window != nullptr && PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

HCURSOR pointer_over(HWND window) {
  RECT box;
  GetWindowRect(window, &box);
  const LPARAM middle = MAKELPARAM((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  const LRESULT hit = SendMessageW(window, WM_NCHITTEST, 0, middle);
  SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
               MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
  return GetCursor();
}

Script::Script(rt::Win32Ui& ui, std::chrono::milliseconds timeout) : ui_(ui), timeout_(timeout) {}

Script::~Script() {
  if (timer_ != 0) {
    KillTimer(nullptr, timer_);
    running_scripts().erase(timer_);
  }
}

Script& Script::add(std::string what, std::function<bool()> ready, std::function<void()> act) {
  steps_.push_back(Step{std::move(what), std::move(ready), std::move(act)});
  return *this;
}

HWND Script::working_window() const {
  HWND window = active_window();
  return window != nullptr && ui_.owns(window) && !rt::Win32Ui::operation_in_progress() ? window
                                                                                        : nullptr;
}

HWND Script::working_control(const std::string& name) const {
  HWND window = working_window();
  return window == nullptr ? nullptr : ui_.control(window, name);
}

Script& Script::wait_for_window(std::string name) {
  return add(
      "wait for window " + name,
      [this, name] {
        HWND window = ui_.handle(std::string_view(name));
        return window != nullptr && window == working_window();
      },
      [] {});
}

Script& Script::click(std::string control) {
  return add(
      "click " + control, [this, control] { return working_control(control) != nullptr; },
      [this, control] { win32_operator::click(working_control(control)); });
}

Script& Script::type(std::string control, std::string text) {
  return add(
      "type into " + control, [this, control] { return working_control(control) != nullptr; },
      [this, control, text] { win32_operator::type(working_control(control), text); });
}

Script& Script::replace(std::string control, std::string text) {
  return add(
      "replace the text of " + control,
      [this, control] { return working_control(control) != nullptr; },
      [this, control, text] { win32_operator::replace(working_control(control), text); });
}

Script& Script::press_key(UINT key) {
  return add(
      "press key " + std::to_string(key), [this] { return working_window() != nullptr; },
      [this, key] { win32_operator::press_key(focus_in(working_window()), key); });
}

Script& Script::press_alt(wchar_t letter) {
  return add(
      "press Alt+" + narrow(std::wstring(1, letter)),
      [this] { return working_window() != nullptr; },
      [this, letter] { win32_operator::press_alt(focus_in(working_window()), letter); });
}

Script& Script::press_alt_f4() {
  return add(
      "press Alt+F4", [this] { return working_window() != nullptr; },
      [this] { win32_operator::press_alt_f4(focus_in(working_window())); });
}

Script& Script::dismiss_message(ShownMessage* seen) {
  return add(
      "dismiss a message box",
      [] { return is_message_box(active_window()) && !rt::Win32Ui::operation_in_progress(); },
      [seen] {
        HWND box = active_window();
        if (seen != nullptr) *seen = read_message(box).value_or(ShownMessage{});
        win32_operator::press_key(focus_in(box), VK_RETURN);
      });
}

Script& Script::click_message_button(int id, ShownMessage* seen) {
  return add(
      "click a message box's button",
      [] { return is_message_box(active_window()) && !rt::Win32Ui::operation_in_progress(); },
      [id, seen] {
        HWND box = active_window();
        if (seen != nullptr) *seen = read_message(box).value_or(ShownMessage{});
        win32_operator::click(GetDlgItem(box, id));
      });
}

Script& Script::cancel_chooser(std::string* title) {
  return add(
      "cancel a chooser", [] { return is_chooser(active_window()); },
      [title] {
        HWND chooser = active_window();
        if (title != nullptr) *title = title_of(chooser);
        PostMessageW(chooser, WM_COMMAND, IDCANCEL, 0);
      });
}

Script& Script::choose_path(std::string path) {
  return add(
      "choose " + path, [] { return is_chooser(active_window()); },
      [path] {
        HWND chooser = active_window();
        HWND name = nullptr;
        EnumChildWindows(
            chooser,
            [](HWND child, LPARAM found) WINAPI -> BOOL {
              if (class_of(child) != L"Edit" || !IsWindowVisible(child)) return TRUE;
              *reinterpret_cast<HWND*>(found) = child;
              return FALSE;
            },
            reinterpret_cast<LPARAM>(&name));
        if (name != nullptr) SetWindowTextW(name, wide(path).c_str());
        PostMessageW(chooser, WM_COMMAND, IDOK, 0);
      });
}

Script& Script::close_window() {
  return add(
      "close box", [this] { return working_window() != nullptr; },
      [this] { close_box(working_window()); });
}

Script& Script::call(std::function<void()> step, std::string what) {
  return add(
      std::move(what),
      [] { return active_window() != nullptr && !rt::Win32Ui::operation_in_progress(); },
      std::move(step));
}

void Script::start() {
  waiting_since_ = std::chrono::steady_clock::now();
  timer_ = SetTimer(nullptr, 0, kTick, &Script::on_timer);
  running_scripts()[timer_] = this;
}

void CALLBACK Script::on_timer(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = running_scripts().find(id);
  if (it != running_scripts().end()) it->second->poll();
}

void Script::poll() {
  const auto now = std::chrono::steady_clock::now();
  if (closing_everything_) {
    if (close_everything() && ++close_attempts_ < 500) return;
    closing_everything_ = false;
    return;
  }
  if (steps_.empty()) {
    // Done: whatever the steps left open must close by itself.
    if (visible_thread_windows().empty()) {
      waiting_since_ = now;
    } else if (now - waiting_since_ > timeout_) {
      fail("windows left open after the last step");
    }
    return;
  }
  if (steps_.front().ready()) {
    Step step = std::move(steps_.front());
    steps_.pop_front();
    waiting_since_ = now;
    step.act();  // may run a nested modal loop, in which the next steps run
    return;
  }
  if (now - waiting_since_ > timeout_) fail("step '" + steps_.front().what + "' could not act");
}

void Script::fail(const std::string& why) {
  if (failure_.empty()) failure_ = why + "; shown: " + describe(active_window());
  steps_.clear();
  closing_everything_ = true;
  close_attempts_ = 0;
}

bool Script::close_everything() {
  bool any = false;
  for (HWND window : visible_thread_windows()) {
    if (ui_.owns(window)) {
      close_box(window);
      any = true;
    } else if (class_of(window) == L"#32770") {
      PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
      any = true;
    }
  }
  return any;
}

}  // namespace win32_operator
