// A window backend for unattended programs: no display, no operator. Windows and their
// controls live in memory; each modal window is answered by a responder the program sets for
// its name; message boxes, control texts and progress are handed to observers as they happen,
// so the program can report them on its console.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runtime/control_values.h"
#include "runtime/ui.h"

namespace rt {

class ConsoleUi : public Ui {
 public:
  // Acts in place of the operator once the window is open (its open() has run). A window
  // without a responder, or whose responder leaves it open, is closed right afterwards.
  using Responder = std::function<void(ConsoleUi&, Window&)>;
  using MessageObserver = std::function<void(std::string_view title, std::string_view text)>;
  using TextObserver =
      std::function<void(const Window&, std::string_view control, std::string_view text)>;
  using ProgressObserver =
      std::function<void(const Window&, std::string_view control, int percent)>;

  void respond_to(std::string window_name, Responder responder);
  void on_message(MessageObserver observer) { message_observer_ = std::move(observer); }
  void on_text(TextObserver observer) { text_observer_ = std::move(observer); }
  void on_progress(ProgressObserver observer) { progress_observer_ = std::move(observer); }

  // Ui
  bool open_window(Window& window) override;
  void close_window(Window& window) override;
  void show_message(std::string_view title, std::string_view text) override;
  void set_pointer(Pointer /*pointer*/) override {}
  // Nobody is there to choose: both choosers answer as if cancelled.
  int choose_folder(std::string_view title, std::string& folder) override;
  int choose_file(std::string_view title, std::string& path, std::string& name) override;
  // There is no screen.
  bool query_screen(int& width, int& height) override;
  int to_window_units(int pixels, Axis axis) override;
  void keep_painting() override {}
  void set_progress(Window& window, std::string_view control, int percent) override;
  void set_title(Window& window, std::string_view title) override;
  void set_size(Window& window, int width, int height) override;
  void move(Window& window, int x, int y) override;
  std::string text(const Window& window, std::string_view control) override;
  void set_text(Window& window, std::string_view control, std::string_view text) override;
  bool checked(const Window& window, std::string_view control) override;
  void set_checked(Window& window, std::string_view control, bool checked) override;
  bool enabled(const Window& window, std::string_view control) override;
  void set_enabled(Window& window, std::string_view control, bool enabled) override;
  void set_focus(Window& /*window*/, std::string_view /*control*/) override {}

 private:
  struct WindowState {
    bool open = false;
    bool closing = false;
    ControlValues controls;
  };

  WindowState& state(const Window& window);

  std::map<const Window*, WindowState> windows_;
  std::map<std::string, Responder, std::less<>> responders_;
  MessageObserver message_observer_;
  TextObserver text_observer_;
  ProgressObserver progress_observer_;
};

}  // namespace rt
