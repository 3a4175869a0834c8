// A declared window on screen: a native top-level window built from the window's declaration,
// its controls as native child windows, and the window procedure that paints it and passes
// the operator's clicks to the window's logic.
#pragma once

#include <windows.h>

#include <functional>
#include <string_view>
#include <vector>

#include "runtime/ui.h"
#include "runtime/win32/colours.h"
#include "runtime/win32/fonts.h"
#include "runtime/win32/text_tips.h"
#include "runtime/win32/win32_control.h"
#include "runtime/window_units.h"

namespace rt::win32 {

// What a window asks of the service that opened it.
struct WindowEvents {
  // The operator asks to close the window (close box, Alt+F4, the control menu, WM_CLOSE).
  std::function<void()> close_requested;
  // Whether the busy pointer shows over the window now.
  std::function<bool()> busy_pointer;
};

class Win32Window {
 public:
  Win32Window(Window& logic, WindowEvents events, Fonts& fonts, Brushes& brushes);
  ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the native window, hidden, over `owner` (null: a window of its own), with the
  // declared size, decorations, colours and controls. False when the system refused.
  bool create(HWND owner, const WindowUnits& units);
  // Centres the window on the screen unless the logic has placed it, shows and activates it,
  // and puts the keyboard focus on the first tab stop.
  void show();
  // Keeps the controls' last values and destroys the native window.
  void destroy();

  Window& logic() { return logic_; }
  HWND hwnd() const { return hwnd_; }
  const WindowUnits& units() const { return units_; }
  std::vector<Win32Control>& controls() { return controls_; }
  Win32Control* find(std::string_view name);
  Win32Control* find(HWND control);

  void set_title(std::string_view title);
  // The client area's size in window units; the window keeps its place.
  void set_size(int width, int height);
  // The window's top-left corner in window units from the screen's.
  void move(int x, int y);

  // Runs the close query once and lets the modal loop end.
  void close();
  bool closing() const { return closing_; }

  // Sets a control's text; a static text cut off by its box keeps its whole text as a tip.
  void set_text(Win32Control& control, std::string_view text);

  // Operator actions, also used by the keyboard handling.
  void set_focus(Win32Control& control);
  // Checks the radio button and clears every other one of the window: they form one group.
  void choose_radio(Win32Control& control);
  // A press of a command button (by mouse, key or mnemonic) goes to the window's logic; a press
  // of a radio button chooses it. Ignored while the window takes no input.
  void press(Win32Control& control);

  // Whether the window takes operator input now: shown, not under a modal window, and no long
  // operation running.
  bool takes_input() const;

 private:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK control_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                            UINT_PTR id, DWORD_PTR window);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_control(Win32Control& control, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT control_colours(HDC dc, HWND control);
  void paint_background(HDC dc);
  void create_controls();
  void remember_focus();
  void restore_focus();

  Window& logic_;
  WindowEvents events_;
  Fonts& fonts_;
  Brushes& brushes_;
  WindowUnits units_;
  HWND hwnd_ = nullptr;
  std::vector<Win32Control> controls_;  // creation order: also stacking order, first on top
  TextTips tips_;
  HWND focus_ = nullptr;  // the control to give the focus back to on activation
  bool closing_ = false;
  bool moved_ = false;
};

}  // namespace rt::win32
