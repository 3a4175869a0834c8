// The window service on Win32: every declared window becomes a native top-level window with
// native controls, run modally in a message loop of its own (the window under it disabled);
// message boxes and choosers are the system's own.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/ui.h"
#include "runtime/win32/colours.h"
#include "runtime/win32/fonts.h"
#include "runtime/win32/taskbar_progress.h"
#include "runtime/win32/win32_window.h"
#include "runtime/window_units.h"

namespace rt {

class Win32Ui : public Ui {
 public:
  Win32Ui();
  ~Win32Ui() override;
  Win32Ui(const Win32Ui&) = delete;
  Win32Ui& operator=(const Win32Ui&) = delete;

  // The native window of an open window, and of one of its controls by name; null when the
  // window is not open or has no such control. For tests and tools that act on the screen.
  HWND handle(const Window& window) const;
  HWND control(const Window& window, std::string_view name) const;
  // The same by the window's name: the top-most open window of that name.
  HWND handle(std::string_view window_name) const;
  HWND control(HWND window, std::string_view name) const;
  // Whether the native window is one of this service's open windows.
  bool owns(HWND window) const;
  // The mapping at the system DPI.
  WindowUnits units() const { return units_; }
  // Whether a long operation is running (the windows only repaint meanwhile).
  static bool operation_in_progress();

  bool open_window(Window& window) override;
  void close_window(Window& window) override;

  void show_message(std::string_view title, std::string_view text) override;
  bool ask_yes_no(std::string_view title, std::string_view text) override;
  void set_pointer(Pointer pointer) override;
  int choose_folder(std::string_view title, std::string& folder) override;
  int choose_file(std::string_view title, std::string& path, std::string& name) override;

  bool query_screen(int& width, int& height) override;
  int to_window_units(int pixels, Axis axis) override;
  void keep_painting() override;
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
  void set_focus(Window& window, std::string_view control) override;

 private:
  class NormalPointerWhileOpen;

  win32::Win32Window* shown(const Window& window) const;
  win32::Win32Control* find(const Window& window, std::string_view control) const;
  // The window new windows, message boxes and choosers open over.
  HWND active_handle() const;
  bool busy_pointer_over(const win32::Win32Window& window) const;
  void close_requested(Window& window);

  win32::Fonts fonts_;
  win32::Brushes brushes_;
  win32::TaskbarProgress taskbar_;
  WindowUnits units_;
  // Windows that are open, or were and keep their last control values.
  std::map<const Window*, std::unique_ptr<win32::Win32Window>> windows_;
  std::vector<win32::Win32Window*> open_;  // the last one is the active modal window
  bool busy_ = false;
  const Window* busy_window_ = nullptr;  // the window that was active when busy was set
  int answering_ = 0;                    // message boxes and choosers open
};

}  // namespace rt
