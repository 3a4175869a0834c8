#include "tests/common/sample_windows.h"

#include "ui/confirm/w_input_check_num.h"
#include "ui/main/w_main_design.h"

namespace sample {

// The backend is tested on the installer's own control tables.
rt::WindowDesign main_window() { return ui::w_main_design(); }

rt::WindowDesign check_dialog() { return ui::w_input_check_num_design(); }

void TestWindow::open() {
  if (on_open) on_open();
}

void TestWindow::close_query() {
  ++close_queries;
  if (on_close_query) on_close_query();
}

void TestWindow::clicked(std::string_view control) {
  clicks.emplace_back(control);
  if (on_click) on_click(control);
}

void narrow_like_the_installer(rt::Ui& ui, rt::Window& window) {
  ui.set_title(window, "KorvaneV10");
  ui.set_size(window, ui::kWMainNarrowWidth, window.design().height);
}

}  // namespace sample
