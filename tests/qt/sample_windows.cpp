#include "sample_windows.h"

namespace qt_sample {

using rt::Alignment;
using rt::Border;
using rt::ControlKind;
using rt::ControlSpec;
namespace colours = rt::colours;

namespace {

ControlSpec control(const char* name, ControlKind kind, int x, int y, int width, int height,
                    const char* text, int tab_order, rt::FontSpec font) {
  ControlSpec c;
  c.name = name;
  c.kind = kind;
  c.x = x;
  c.y = y;
  c.width = width;
  c.height = height;
  c.text = text;
  c.tab_order = tab_order;
  c.font = std::move(font);
  return c;
}

ControlSpec label(const char* name, const char* caption, int y) {
  auto c = control(name, ControlKind::StaticText, 55, y, 594, 72, caption, 0, {"仿宋_GB2312", 10});
  c.background = colours::light_grey;
  c.alignment = Alignment::Right;
  return c;
}

ControlSpec entry(const char* name, int y, int width, bool password = false) {
  auto c = control(name, ControlKind::SingleLineEdit, 617, y, width, 84, "", 10, {"宋体", 10});
  c.background = colours::white;
  c.border = Border::Lowered3D;
  c.password = password;
  return c;
}

ControlSpec button(const char* name, const char* caption, int x, int y, int w, int h, int tab) {
  return control(name, ControlKind::CommandButton, x, y, w, h, caption, tab, {"宋体", 9});
}

ControlSpec radio(const char* name, const char* caption, int x, bool checked) {
  auto c = control(name, ControlKind::RadioButton, x, 416, 407, 76, caption, 0, {"宋体", 11});
  c.text_colour = colours::blue;
  c.background = colours::inactive_border;
  c.checked = checked;
  return c;
}

ControlSpec group(const char* name, int y, int height, int tab, rt::Colour background) {
  auto c = control(name, ControlKind::GroupBox, 27, y, 3067, height, "", tab, {"宋体", 11});
  c.text_colour = colours::blue;
  c.background = background;
  return c;
}

ControlSpec text(const char* name, int x, int y, int width, int height, const char* caption,
                 rt::FontSpec font, rt::Colour text_colour, rt::Colour background,
                 Alignment alignment = Alignment::Left, Border border = Border::None) {
  auto c = control(name, ControlKind::StaticText, x, y, width, height, caption, 0, font);
  c.text_colour = text_colour;
  c.background = background;
  c.alignment = alignment;
  c.border = border;
  return c;
}

rt::WindowSpec window(const char* name, const char* title, int width, int height) {
  rt::WindowSpec w;
  w.name = name;
  w.title = title;
  w.width = width;
  w.height = height;
  return w;
}

}  // namespace

rt::WindowSpec main_window() {
  auto log =
      control("mle_1", ControlKind::MultiLineEdit, 3154, 24, 1335, 1396, "none", 20, {"宋体", 9});
  log.background = colours::window_background;
  log.border = Border::Lowered3D;
  log.scroll_bars = true;

  rt::WindowSpec w = window("w_main", "Untitled", 4558, 1980);
  w.controls = {
      button("cb_3", "...", 2958, 816, 101, 84, 30),
      radio("rb_3", "连锁分部", 1646, false),
      radio("rb_2", "连锁总部", 914, false),
      radio("rb_1", "单店", 174, true),
      text("st_8", 41, 112, 3045, 164, "KorvaneV10", {"隶书", 28}, colours::blue,
           colours::light_blue, Alignment::Centre),
      text("st_7", 27, 28, 3067, 312, "", {"宋体", 11}, colours::window_text, colours::light_blue,
           Alignment::Left, Border::Lowered3D),
      log,
      text("st_info", 27, 1328, 3067, 296, "", {"宋体", 11}, colours::blue, colours::light_blue,
           Alignment::Centre, Border::Box),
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

rt::WindowSpec check_dialog() {
  auto input =
      control("sle_1", ControlKind::SingleLineEdit, 494, 364, 402, 84, "", 10, {"宋体", 9});
  input.background = colours::white;
  input.border = Border::Lowered3D;
  auto frame = control("gb_1", ControlKind::GroupBox, 27, 40, 1751, 552, "", 10, {"宋体", 9});
  frame.background = colours::light_grey;

  rt::WindowSpec w = window("w_input_check_num", "", 1829, 832);
  w.title_bar = false;
  w.control_menu = false;
  w.border = false;
  w.controls = {
      button("cb_cancel", "取消", 1001, 616, 402, 108, 20),
      button("cb_ok", "确定", 265, 616, 402, 108, 20),
      text("st_1", 69, 152, 1687, 76, "警告, 已存在旧的数据库，您确定要删除原有数据重新安装吗?",
           {"宋体", 10}, colours::red, colours::light_grey),
      text("st_4", 942, 352, 439, 108, "1234", {"宋体", 20, 700}, colours::dark_grey,
           colours::light_grey, Alignment::Centre),
      input,
      text("st_5", 233, 376, 247, 48, "校验码：", {"宋体", 9}, colours::window_text,
           colours::light_grey),
      frame,
  };
  return w;
}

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

}  // namespace qt_sample
