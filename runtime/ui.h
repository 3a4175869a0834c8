// The window and dialog service: renders declared windows, runs their events and gives
// handlers access to control properties. Backends: Qt Widgets, and a headless one for tests.
#pragma once

#include <string>
#include <string_view>

#include "runtime/window_design.h"

namespace rt {

class Ui;

// A window's behaviour. The backend calls open() once after the window has been created
// (before the operator can touch it), close_query() before every close, whatever caused it,
// and clicked() when a command button is pressed (by mouse, key or mnemonic).
class Window {
 public:
  explicit Window(WindowDesign design) : design_(std::move(design)) {}
  virtual ~Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const WindowDesign& design() const { return design_; }

  virtual void open() {}
  virtual void close_query() {}
  virtual void clicked(std::string_view /*control*/) {}

 private:
  WindowDesign design_;
};

enum class Pointer { Normal, Busy };
enum class Axis { Horizontal, Vertical };

class Ui {
 public:
  virtual ~Ui() = default;

  // Opens the window modally: creates its controls from the design, runs open(), and returns
  // only after the window has closed. False when the window could not be opened.
  virtual bool open_window(Window& window) = 0;
  // Runs the window's close_query(), then closes it (open_window then returns).
  virtual void close_window(Window& window) = 0;

  // A modal message box with one OK button; an empty title gives an untitled box.
  virtual void show_message(std::string_view title, std::string_view text) = 0;
  // A modal box with Yes and No buttons: true for Yes. A backend without an operator answers
  // No.
  virtual bool ask_yes_no(std::string_view title, std::string_view text) {
    (void)title;
    (void)text;
    return false;
  }
  virtual void set_pointer(Pointer pointer) = 0;
  // Folder chooser: returns 1 and the folder, or 0 and "" when cancelled.
  virtual int choose_folder(std::string_view title, std::string& folder) = 0;
  // File-open chooser: returns 1 with the full path and bare name, or 0 and "" when cancelled.
  virtual int choose_file(std::string_view title, std::string& path, std::string& name) = 0;

  // Screen size in pixels; false when it cannot be read.
  virtual bool query_screen(int& width, int& height) = 0;
  virtual int to_window_units(int pixels, Axis axis) = 0;

  // Lets the windows repaint while a long operation runs on the window's thread, without
  // taking any operator input. Called repeatedly while the operation is in progress.
  virtual void keep_painting() = 0;

  // Shows how far a long operation has come, 0 to 100, as a fill behind the text of a
  // control (and, where the platform has one, on the window's taskbar button) without
  // changing the control's text; a negative value clears it. Backends without such a
  // display ignore it.
  virtual void set_progress(Window& /*window*/, std::string_view /*control*/, int /*percent*/) {}

  // Window properties.
  virtual void set_title(Window& window, std::string_view title) = 0;
  virtual void set_size(Window& window, int width, int height) = 0;
  virtual void move(Window& window, int x, int y) = 0;

  // Control properties.
  virtual std::string text(const Window& window, std::string_view control) = 0;
  virtual void set_text(Window& window, std::string_view control, std::string_view text) = 0;
  virtual bool checked(const Window& window, std::string_view control) = 0;
  virtual void set_checked(Window& window, std::string_view control, bool checked) = 0;
  virtual bool enabled(const Window& window, std::string_view control) = 0;
  virtual void set_enabled(Window& window, std::string_view control, bool enabled) = 0;
  virtual void set_focus(Window& window, std::string_view control) = 0;
};

}  // namespace rt
