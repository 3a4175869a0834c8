// Windows for the window backends' tests: the installer window's and the check-code dialog's
// control tables, and a window whose behaviour each test gives.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ui.h"
#include "runtime/window_design.h"

namespace sample {

// The installer window's layout: title band, chain-mode radio buttons, labelled fields,
// status line, buttons and the running log beyond x = 3131. Designed width 4558.
rt::WindowDesign main_window();
// The frameless confirmation dialog: warning, code, input field, OK and cancel.
rt::WindowDesign check_dialog();

class TestWindow : public rt::Window {
 public:
  using rt::Window::Window;

  std::function<void()> on_open;
  std::function<void(std::string_view control)> on_click;
  std::function<void()> on_close_query;

  int close_queries = 0;
  std::vector<std::string> clicks;

  void open() override;
  void close_query() override;
  void clicked(std::string_view control) override;
};

// The installer window's open step: its title, and the width cut to 3131 so the running log
// lies outside.
void narrow_like_the_installer(rt::Ui& ui, rt::Window& window);

}  // namespace sample
