// Acting as the operator on windows shown by the Win32 window service, for tests.
//
// open_window(), show_message() and the choosers block in a modal message loop until the
// operator closes what they show, so a test cannot act between the call and its return.
// Instead it writes down what the operator does as a Script, starts it, and then makes the
// blocking call; the steps run from a timer of the window thread, which every modal loop
// (the window service's own, the message box's, the chooser's) dispatches:
//
//   win32_operator::Script op(ui);
//   win32_operator::ShownMessage seen;
//   op.wait_for_window("w_main")
//       .type("sle_sa", "sa")
//       .click("cb_1")                  // the handler shows a message box ...
//       .dismiss_message(&seen)         // ... which is read and answered with Enter
//       .press_alt('E');                // Alt+E: the exit button closes the window
//   op.start();
//   ui.open_window(window);             // returns once the script has closed it
//   EXPECT_TRUE(op.succeeded()) << op.failure();
//
// Steps run one after the other; each waits until it can act: the window, message box or
// chooser it needs is shown and takes input (enabled, active, no long operation running)
// and, for control steps, holds the named control. Input arrives as the keyboard and mouse
// would send it, as messages to the control with the focus or under the pointer, so it
// passes through the modal loops' key handling. A step that cannot act within the script's
// timeout fails the script: the failure names the step and what was shown instead, and every
// window, message box and chooser is then closed (close box, Cancel) so that the blocking
// call returns and the test never hangs. Windows still open some time after the last step
// are closed the same way, and counted as a failure.
//
// A step's action may start a nested modal loop (a click whose handler opens a dialog); the
// following steps run inside that loop. All of this runs on the window thread.
#pragma once

#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/win32/win32_ui.h"

namespace win32_operator {

inline constexpr std::chrono::milliseconds default_timeout = std::chrono::seconds(10);

struct ShownMessage {
  std::string title;
  std::string text;
};

// What is shown now: the visible, enabled top-level window of this thread that takes input
// (the active one when there is one), or null.
HWND active_window();
bool is_message_box(HWND window);
// A system dialog that is not a message box: the folder or file chooser.
bool is_chooser(HWND window);
std::string title_of(HWND window);
// The title and text of a message box.
std::optional<ShownMessage> read_message(HWND box);

// Acting at once. Each returns false when it could not act.
bool click(HWND control);                      // a left click in the middle of the control
bool type(HWND field, std::string_view text);  // focus, caret at the end, then the characters
// Focus, the whole text selected (as Tab leaves a field), then the characters, which replace it.
bool replace(HWND field, std::string_view text);
bool press_key(HWND target, UINT key);        // down and up, as typed
bool press_alt(HWND target, wchar_t letter);  // Alt+letter
bool press_alt_f4(HWND target);
bool close_box(HWND window);  // the close box of the window's title bar

// The cursor the window under the pointer would show at `window`'s middle (WM_SETCURSOR).
HCURSOR pointer_over(HWND window);

class Script {
 public:
  explicit Script(rt::Win32Ui& ui, std::chrono::milliseconds timeout = default_timeout);
  ~Script();
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  Script& wait_for_window(std::string name);
  Script& click(std::string control);
  Script& type(std::string control, std::string text);
  Script& replace(std::string control, std::string text);
  // Keys to the control with the focus in the active window.
  Script& press_key(UINT key);
  Script& press_alt(wchar_t letter);
  Script& press_alt_f4();
  // Waits for a message box, stores its title and text in `seen` (when given), presses Enter.
  Script& dismiss_message(ShownMessage* seen = nullptr);
  // Waits for a message box and clicks its button `id` (IDYES, IDNO ...).
  Script& click_message_button(int id, ShownMessage* seen = nullptr);
  // Waits for a chooser, stores its title, presses Cancel.
  Script& cancel_chooser(std::string* title = nullptr);
  // Waits for a chooser, types the path into its name field and presses its OK button.
  Script& choose_path(std::string path);
  // The close box of the active window.
  Script& close_window();
  // Any code, run when one of the service's windows takes input (e.g. checks of what it shows).
  Script& call(std::function<void()> step, std::string what = "call");

  // Starts running the steps; make the blocking call right after.
  void start();

  bool done() const { return steps_.empty(); }
  bool succeeded() const { return done() && failure_.empty(); }
  const std::string& failure() const { return failure_; }

 private:
  struct Step {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> act;
  };
  static void CALLBACK on_timer(HWND, UINT, UINT_PTR id, DWORD);
  Script& add(std::string what, std::function<bool()> ready, std::function<void()> act);
  // The active window when it is one of the service's windows and takes input.
  HWND working_window() const;
  HWND working_control(const std::string& name) const;
  void poll();
  void fail(const std::string& why);
  bool close_everything();

  rt::Win32Ui& ui_;
  std::chrono::milliseconds timeout_;
  std::deque<Step> steps_;
  UINT_PTR timer_ = 0;
  std::chrono::steady_clock::time_point waiting_since_;
  std::string failure_;
  bool closing_everything_ = false;
  int close_attempts_ = 0;
};

}  // namespace win32_operator
