// The overwrite confirmation: the operator must retype a random four-digit check code.
// Every close leaves the answer in message.return_text: "1" confirmed, "0" not.
#pragma once

#include <string>
#include <string_view>

#include "runtime/message.h"
#include "runtime/ui.h"

namespace ui {

rt::WindowDesign w_input_check_num_design();

class WInputCheckNum : public rt::Window {
 public:
  WInputCheckNum(rt::Ui& ui, rt::MessageObject& message);

  void open() override;
  void close_query() override;
  void clicked(std::string_view control) override;

  std::string is_ret = "0";

 private:
  rt::Ui& ui_;
  rt::MessageObject& message_;
};

}  // namespace ui
