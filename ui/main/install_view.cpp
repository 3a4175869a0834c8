#include "ui/main/install_view.h"

#include "install/texts.h"
#include "ui/confirm/w_input_check_num.h"

namespace ui {

void InstallView::progress(int percent) { ui_.set_progress(window_, "st_info", percent); }

void InstallView::busy(bool busy) {
  ui_.set_pointer(busy ? rt::Pointer::Busy : rt::Pointer::Normal);
}

void InstallView::message(std::string_view title, std::string_view text) {
  ui_.show_message(title, text);
}

// Installed once: the install button is off until the window opens again.
void InstallView::installed() { ui_.set_enabled(window_, "cb_1", false); }

bool InstallView::confirm_replacement() {
  WInputCheckNum check(ui_, *globals_.message);
  ui_.open_window(check);
  return globals_.message->return_text == "1";
}

bool InstallView::enable_mixed_mode() {
  return ui_.ask_yes_no(globals_.gs_appname, install::texts::kEnableMixedModeQuestion);
}

}  // namespace ui
