// The Tab key's way through a window, as every backend takes it from the window's table.
#include "runtime/tab_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/main/w_main_design.h"

namespace {

using rt::ControlDesign;
using rt::ControlKind;
using rt::WindowDesign;

ControlDesign control(const char* name, ControlKind kind, int tab, int x = 0, int y = 0) {
  return ControlDesign{
      .name = name, .kind = kind, .x = x, .y = y, .width = 10, .height = 10, .tab_order = tab};
}
ControlDesign box(const char* name, int tab, int x, int y, int width, int height) {
  ControlDesign b = control(name, ControlKind::GroupBox, tab, x, y);
  b.width = width;
  b.height = height;
  return b;
}

// Each stop as its controls' names; a radio group in brackets.
std::vector<std::string> named_stops(const WindowDesign& window) {
  std::vector<std::string> out;
  for (const rt::TabStop& stop : rt::tab_stops(window)) {
    std::string names;
    for (std::size_t index : stop.controls)
      names += (names.empty() ? "" : " ") + window.controls[index].name;
    out.push_back(stop.radio_group ? "[" + names + "]" : names);
  }
  return out;
}

TEST(TabOrder, FollowsTheTabValuesWithTiesInCreationOrder) {
  WindowDesign window;
  window.controls = {
      control("label", ControlKind::StaticText, 5),
      control("late", ControlKind::CommandButton, 30),
      control("b", ControlKind::SingleLineEdit, 10),
      control("a", ControlKind::SingleLineEdit, 10),
      control("off", ControlKind::CommandButton, 0),
      control("log", ControlKind::MultiLineEdit, 20),
      box("frame", 1, 0, 0, 5, 5),
  };
  EXPECT_EQ(named_stops(window), (std::vector<std::string>{"b", "a", "log", "late"}));
}

TEST(TabOrder, RadioButtonsAreOneStopInReadingOrder) {
  const std::vector<ControlDesign> radios = {
      control("right", ControlKind::RadioButton, 0, 50, 10),
      control("below", ControlKind::RadioButton, 0, 0, 30),
      control("left", ControlKind::RadioButton, 0, 10, 10),
  };
  struct Case {
    const char* name;
    std::vector<ControlDesign> others;
    int radio_tab;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"where the group box around them stands",
       {control("first", ControlKind::CommandButton, 10), box("around", 20, 0, 0, 100, 100),
        control("last", ControlKind::CommandButton, 30)},
       0,
       {"first", "[left right below]", "last"}},
      {"a box that leaves one out is not theirs: the lowest tab among them",
       {box("part", 5, 0, 0, 100, 20), control("first", ControlKind::CommandButton, 10)},
       15,
       {"first", "[left right below]"}},
      {"neither: reached only by clicking",
       {control("first", ControlKind::CommandButton, 10)},
       0,
       {"first"}},
  };
  for (const Case& c : cases) {
    WindowDesign window;
    window.controls = c.others;
    for (ControlDesign radio : radios) {
      radio.tab_order = c.radio_tab;
      window.controls.push_back(radio);
    }
    EXPECT_EQ(named_stops(window), c.expected) << c.name;
  }
}

// The running log is a stop of the table; the backends skip it while the narrowed window
// hides it.
TEST(TabOrder, OfTheInstallerWindow) {
  EXPECT_EQ(named_stops(ui::w_main_design()),
            (std::vector<std::string>{"sle_sqlserver", "sle_sqldbpath", "sle_sourcedb", "sle_sa",
                                      "sle_password", "cb_2", "cb_1", "mle_1", "cb_selectfile",
                                      "cb_3", "[rb_1 rb_2 rb_3]"}));
}

}  // namespace
