// A window backend without a display: controls live in memory, message boxes are recorded,
// and modal windows are answered by scripted operators. Used by the tests of the window
// logic; it keeps the rules an operator meets on screen (a disabled button does not react,
// a window under a modal dialog takes no input, one radio button of a window is checked).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/control_values.h"
#include "runtime/ui.h"

namespace rt {

class HeadlessUi : public Ui {
 public:
  struct ShownMessage {
    std::string title;
    std::string text;
    Pointer pointer;  // the pointer while the box was shown
  };
  // What the operator does while a window is open.
  using Operator = std::function<void(HeadlessUi&, Window&)>;

  // Queues the operator for the next opening of the window named `window_name`. An opening
  // without a queued operator, or whose operator leaves the window open, ends as if the
  // operator closed it with the close box.
  void expect_window(std::string window_name, Operator op);
  // Called for every message box as it is shown (after it has been recorded).
  void on_message(std::function<void(const ShownMessage&)> watcher);
  // The answers of the next folder and file choosers; nullopt cancels. Unset: cancel.
  void answer_folder(std::optional<std::string> folder);
  void answer_file(std::optional<std::string> path);
  // The answers of the next yes/no boxes, in order; without one a box is answered No. Each
  // box is also recorded among messages().
  void answer_yes_no(bool yes) { yes_no_answers_.push_back(yes); }
  // The screen size query_screen reports; nullopt makes it fail.
  void set_screen(std::optional<std::pair<int, int>> pixels);

  // Operator actions; each returns false when the operator could not do it (window not
  // open or under a modal window, control unknown, disabled or of the wrong kind).
  bool click(Window& window, std::string_view control);
  bool type(Window& window, std::string_view control, std::string_view text);
  bool choose_radio(Window& window, std::string_view control);
  // Alt+letter: presses the enabled command button whose caption marks that letter.
  bool press_mnemonic(Window& window, char letter);
  bool close_box(Window& window);

  // What the operator sees.
  const std::vector<ShownMessage>& messages() const { return messages_; }
  Pointer pointer() const { return pointer_; }
  int keep_painting_calls() const { return keep_painting_calls_; }
  // Every value set_progress was given, in order, with the control it was shown on.
  const std::vector<std::pair<std::string, int>>& progress_shown() const { return progress_; }
  bool is_open(const Window& window) const;
  std::string title(const Window& window);
  int width(const Window& window);
  int height(const Window& window);
  int x(const Window& window);
  int y(const Window& window);
  std::string focus(const Window& window);
  std::vector<std::string> folder_titles, file_titles;  // titles of the choosers shown

  // Ui
  bool open_window(Window& window) override;
  void close_window(Window& window) override;
  void show_message(std::string_view title, std::string_view text) override;
  bool ask_yes_no(std::string_view title, std::string_view text) override;
  void set_pointer(Pointer pointer) override { pointer_ = pointer; }
  int choose_folder(std::string_view title, std::string& folder) override;
  int choose_file(std::string_view title, std::string& path, std::string& name) override;
  bool query_screen(int& width, int& height) override;
  int to_window_units(int pixels, Axis axis) override;
  void keep_painting() override { ++keep_painting_calls_; }
  void set_progress(Window& /*window*/, std::string_view control, int percent) override {
    progress_.emplace_back(std::string(control), percent);
  }
  void set_title(Window& window, std::string_view title) override;
  void set_size(Window& window, int width, int height) override;
  void move(Window& window, int x, int y) override;
  std::string text(const Window& window, std::string_view control) override;
  void set_text(Window& window, std::string_view control, std::string_view text) override;
  bool checked(const Window& window, std::string_view control) override;
  void set_checked(Window& window, std::string_view control, bool checked) override;
  bool enabled(const Window& window, std::string_view control) override;
  void set_enabled(Window& window, std::string_view control, bool enabled) override;
  void set_focus(Window& window, std::string_view control) override;

 private:
  struct WindowState {
    std::string title;
    int width = 0, height = 0, x = 0, y = 0;
    bool open = false;
    bool closing = false;
    std::string focus;
    ControlValues controls;
  };

  WindowState& state(const Window& window);
  ControlValues::Control* control(const Window& window, std::string_view name);
  bool takes_input(const Window& window) const;

  std::map<const Window*, WindowState> windows_;
  std::vector<const Window*> open_stack_;  // the last one is the active modal window
  std::map<std::string, std::deque<Operator>, std::less<>> operators_;
  std::vector<ShownMessage> messages_;
  std::function<void(const ShownMessage&)> message_watcher_;
  std::optional<std::string> folder_answer_, file_answer_;
  std::deque<bool> yes_no_answers_;
  std::optional<std::pair<int, int>> screen_ = std::make_pair(1920, 1080);
  Pointer pointer_ = Pointer::Normal;
  int keep_painting_calls_ = 0;
  std::vector<std::pair<std::string, int>> progress_;
};

}  // namespace rt
