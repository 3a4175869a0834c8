#include "ui/confirm/w_input_check_num.h"

#include "install/texts.h"
#include "runtime/random.h"
#include "runtime/strings.h"

namespace ui {

WInputCheckNum::WInputCheckNum(rt::Ui& ui, rt::MessageObject& message)
    : rt::Window(w_input_check_num_design()), ui_(ui), message_(message) {}

void WInputCheckNum::open() {
  int screen_width = 0, screen_height = 0;
  // Without the screen size the dialog stays centred and the designed code "1234" stands.
  if (!ui_.query_screen(screen_width, screen_height)) return;
  // Ten units left of and 250 units above the centred position.
  int x = static_cast<int>(
      (ui_.to_window_units(screen_width, rt::Axis::Horizontal) - design().width) * 0.5 - 10);
  int y = static_cast<int>(
      (ui_.to_window_units(screen_height, rt::Axis::Vertical) - design().height) * 0.5 - 250);
  ui_.move(*this, x, y);

  rt::seed_random(0);
  ui_.set_text(*this, "st_4", rt::format_value(rt::random_int(9999), "0000"));
}

void WInputCheckNum::close_query() { message_.return_text = is_ret; }

void WInputCheckNum::clicked(std::string_view control) {
  if (control == "cb_ok") {
    // Compared as texts, as typed: no trimming, no conversion to a number.
    if (ui_.text(*this, "sle_1") != ui_.text(*this, "st_4")) {
      ui_.show_message("", install::texts::kWrongCheckCode);
      ui_.set_focus(*this, "sle_1");
      return;
    }
    is_ret = "1";
    ui_.close_window(*this);
  } else if (control == "cb_cancel") {
    is_ret = "0";
    ui_.close_window(*this);
  }
}

}  // namespace ui
