// A client of its own on the X server, to see windows as the window manager sees them: their
// title properties, and the close request a close box sends.
#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

namespace x11_test {

class X11Client {
 public:
  X11Client();  // the server named by DISPLAY
  ~X11Client();
  X11Client(const X11Client&) = delete;
  X11Client& operator=(const X11Client&) = delete;

  bool connected() const { return connection_ != nullptr; }

  // A text property ("_NET_WM_NAME", "WM_NAME") as stored; nullopt when the window has none.
  std::optional<std::string> text_property(xcb_window_t window, const char* property);
  // The mapped windows directly under the root window (the top-level windows, with no window
  // manager reparenting them).
  std::vector<xcb_window_t> top_level_windows();
  // Asks the window to close, as a close box does (WM_DELETE_WINDOW).
  void request_close(xcb_window_t window);

 private:
  xcb_atom_t atom(const char* name);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
};

}  // namespace x11_test
