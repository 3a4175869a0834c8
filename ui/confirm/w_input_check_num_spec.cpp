// The check-code dialog as declared: no border, no title bar, light grey.
#include "ui/confirm/w_input_check_num.h"

namespace ui {

using rt::ControlKind;
using rt::ControlSpec;
namespace colours = rt::colours;

rt::WindowSpec w_input_check_num_spec() {
  rt::WindowSpec w{.name = "w_input_check_num", .title = "", .width = 1829, .height = 832,
                   .title_bar = false, .control_menu = false, .border = false,
                   .background = colours::light_grey, .controls = {}};
  w.controls = {
      ControlSpec{.name = "cb_cancel", .kind = ControlKind::CommandButton, .x = 1001, .y = 616,
                  .width = 402, .height = 108, .text = "取消", .tab_order = 20},
      ControlSpec{.name = "cb_ok", .kind = ControlKind::CommandButton, .x = 265, .y = 616,
                  .width = 402, .height = 108, .text = "确定", .tab_order = 20},
      ControlSpec{.name = "st_1", .kind = ControlKind::StaticText, .x = 69, .y = 152,
                  .width = 1687, .height = 76,
                  .text = "警告, 已存在旧的数据库，您确定要删除原有数据重新安装吗?",
                  .tab_order = 0, .font = {"宋体", 10}, .text_colour = colours::red,
                  .background = colours::light_grey},
      ControlSpec{.name = "st_4", .kind = ControlKind::StaticText, .x = 942, .y = 352,
                  .width = 439, .height = 108, .text = "1234", .tab_order = 0,
                  .font = {"宋体", 20, 700}, .text_colour = colours::dark_grey,
                  .background = colours::light_grey, .alignment = rt::Alignment::Centre},
      ControlSpec{.name = "sle_1", .kind = ControlKind::SingleLineEdit, .x = 494, .y = 364,
                  .width = 402, .height = 84, .tab_order = 10,
                  .text_colour = colours::window_text, .background = colours::window_background,
                  .border = rt::Border::Lowered3D},
      ControlSpec{.name = "st_5", .kind = ControlKind::StaticText, .x = 233, .y = 376,
                  .width = 247, .height = 48, .text = "校验码：", .tab_order = 0,
                  .text_colour = colours::window_text, .background = colours::light_grey},
      ControlSpec{.name = "gb_1", .kind = ControlKind::GroupBox, .x = 27, .y = 40, .width = 1751,
                  .height = 552, .tab_order = 10, .text_colour = colours::window_text,
                  .background = colours::light_grey},
  };
  return w;
}

}  // namespace ui
