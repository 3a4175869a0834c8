// The installer window as declared: its controls in creation order (also the order of the
// control list and of destruction; the first of two overlapping controls lies on top).
#include "ui/main/w_main_design.h"

namespace ui {

using rt::Alignment;
using rt::Border;
using rt::ControlDesign;
using rt::ControlKind;
namespace colours = rt::colours;

namespace {

constexpr const char* kSong = "宋体";
constexpr const char* kFangSong = "仿宋_GB2312";
constexpr const char* kLiShu = "隶书";

ControlDesign radio(const char* name, const char* caption, int x, bool checked) {
  return ControlDesign{.name = name,
                       .kind = ControlKind::RadioButton,
                       .x = x,
                       .y = 416,
                       .width = 407,
                       .height = 76,
                       .text = caption,
                       .tab_order = 0,
                       .font = {kSong, 11},
                       .text_colour = colours::blue,
                       .background = colours::inactive_border,
                       .checked = checked};
}

ControlDesign entry(const char* name, int y, int width, bool password = false) {
  return ControlDesign{.name = name,
                       .kind = ControlKind::SingleLineEdit,
                       .x = 617,
                       .y = y,
                       .width = width,
                       .height = 84,
                       .tab_order = 10,
                       .font = {kSong, 10},
                       .text_colour = colours::window_text,
                       .background = colours::white,
                       .border = Border::Lowered3D,
                       .password = password};
}

ControlDesign label(const char* name, const char* caption, int y) {
  return ControlDesign{.name = name,
                       .kind = ControlKind::StaticText,
                       .x = 55,
                       .y = y,
                       .width = 594,
                       .height = 72,
                       .text = caption,
                       .tab_order = 0,
                       .font = {kFangSong, 10},
                       .text_colour = colours::window_text,
                       .background = colours::light_grey,
                       .alignment = Alignment::Right};
}

ControlDesign button(const char* name, const char* caption, int x, int y, int width, int height,
                     int tab_order) {
  return ControlDesign{.name = name,
                       .kind = ControlKind::CommandButton,
                       .x = x,
                       .y = y,
                       .width = width,
                       .height = height,
                       .text = caption,
                       .tab_order = tab_order,
                       .font = {kSong, 9}};
}

ControlDesign group(const char* name, int y, int height, int tab_order, rt::Colour background) {
  return ControlDesign{.name = name,
                       .kind = ControlKind::GroupBox,
                       .x = 27,
                       .y = y,
                       .width = 3067,
                       .height = height,
                       .tab_order = tab_order,
                       .font = {kSong, 11},
                       .text_colour = colours::blue,
                       .background = background};
}

}  // namespace

rt::WindowDesign w_main_design() {
  rt::WindowDesign w{.name = "w_main",
                     .title = "Untitled",
                     .width = 4558,
                     .height = 1980,
                     .title_bar = true,
                     .control_menu = true,
                     .border = true,
                     .background = colours::light_grey,
                     .controls = {}};
  w.controls = {
      button("cb_3", "...", 2958, 816, 101, 84, 30),
      radio("rb_3", "连锁分部", 1646, false),
      radio("rb_2", "连锁总部", 914, false),
      radio("rb_1", "单店", 174, true),
      ControlDesign{.name = "st_8",
                    .kind = ControlKind::StaticText,
                    .x = 41,
                    .y = 112,
                    .width = 3045,
                    .height = 164,
                    .text = "KorvaneV10",
                    .tab_order = 0,
                    .font = {kLiShu, 28},
                    .text_colour = colours::blue,
                    .background = colours::light_blue,
                    .alignment = Alignment::Centre},
      ControlDesign{.name = "st_7",
                    .kind = ControlKind::StaticText,
                    .x = 27,
                    .y = 28,
                    .width = 3067,
                    .height = 312,
                    .tab_order = 0,
                    .font = {kSong, 11},
                    .background = colours::light_blue,
                    .border = Border::Lowered3D},
      ControlDesign{.name = "mle_1",
                    .kind = ControlKind::MultiLineEdit,
                    .x = 3154,
                    .y = 24,
                    .width = 1335,
                    .height = 1396,
                    .text = "none",
                    .tab_order = 20,
                    .font = {kSong, 9},
                    .text_colour = colours::window_text,
                    .background = colours::window_background,
                    .border = Border::Lowered3D,
                    .scroll_bars = true},
      ControlDesign{.name = "st_info",
                    .kind = ControlKind::StaticText,
                    .x = 27,
                    .y = 1328,
                    .width = 3067,
                    .height = 296,
                    .tab_order = 0,
                    .font = {kSong, 11},
                    .text_colour = colours::blue,
                    .background = colours::light_blue,
                    .alignment = Alignment::Centre,
                    .border = Border::Box},
      button("cb_selectfile", "...", 2958, 916, 101, 84, 20),
      entry("sle_sqlserver", 604, 2437),
      entry("sle_sqldbpath", 812, 2331),
      entry("sle_sourcedb", 916, 2331),
      entry("sle_sa", 1020, 2162),
      entry("sle_password", 1124, 2162, /*password=*/true),
      label("st_6", "密码：", 1136),
      label("st_5", "系统管理员：", 1024),
      label("st_3", "模板数据库文件：", 928),
      label("st_2", "软件数据安装路径：", 824),
      label("st_4", "服务器名称或IP：", 616),
      button("cb_2", "退出(&E)", 2729, 1656, 320, 100, 10),
      button("cb_1", "安装(&I)", 2377, 1656, 320, 100, 10),
      group("gb_1", 532, 768, 20, colours::light_grey),
      group("gb_2", 352, 184, 30, colours::inactive_border),
  };
  return w;
}

}  // namespace ui
