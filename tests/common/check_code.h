// The operator at the check-code dialog: retypes the code it shows and confirms it.
#pragma once

#include <functional>

#include "runtime/headless/headless_ui.h"

namespace testing_support {

// When the check-code dialog opens, `shown` runs (if given), then the code shown in st_4 is
// typed into sle_1 and cb_ok clicked.
inline void retype_check_code_when_asked(rt::HeadlessUi& ui, std::function<void()> shown = {}) {
  ui.expect_window("w_input_check_num", [shown](rt::HeadlessUi& ui, rt::Window& dialog) {
    if (shown) shown();
    ui.type(dialog, "sle_1", ui.text(dialog, "st_4"));
    ui.click(dialog, "cb_ok");
  });
}

}  // namespace testing_support
