// Titles as the window manager reads them from the X server: an untitled box or dialog has
// an empty title there, not the program's name; titled ones keep their titles exactly.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>

#include "qt_operator.h"
#include "runtime/qt/qt_application.h"
#include "runtime/qt/qt_ui.h"
#include "tests/common/sample_windows.h"
#include "x11_windows.h"

namespace {

struct Titles {
  std::optional<std::string> net_wm_name, wm_name;
};

Titles titles_of(QWidget* window) {
  x11_test::X11Client x11;
  const auto id = static_cast<xcb_window_t>(window->winId());
  return {x11.text_property(id, "_NET_WM_NAME"), x11.text_property(id, "WM_NAME")};
}

class X11Titles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
      GTEST_SKIP() << "needs an X server (DISPLAY)";
    // The program's name, which Qt would put where a title is empty.
    QCoreApplication::setApplicationName(QStringLiteral("db_install_pos"));
  }
};

TEST_F(X11Titles, MessageBoxesShowTheirTitleOrNone) {
  rt::QtUi ui;
  for (const std::string title : {"", "KorvaneV10", "警告"}) {
    SCOPED_TRACE(title);
    Titles seen;
    qt_operator::Script op;
    op.call([&] { seen = titles_of(QApplication::activeModalWidget()); }).dismiss_message();
    op.start();
    ui.show_message(title, "校验码输入不正确，请重新输入");
    EXPECT_TRUE(op.succeeded()) << op.failure().toStdString();
    EXPECT_EQ(seen.net_wm_name, title);
    if (title.empty()) {
      EXPECT_EQ(seen.wm_name.value_or(""), "");  // the older property, too
    }
  }
}

TEST_F(X11Titles, DeclaredWindowsShowTheirTitleOrNone) {
  rt::QtUi ui;
  sample::TestWindow main(sample::main_window());
  sample::TestWindow check(sample::check_dialog());
  main.on_open = [&] { ui.set_title(main, "KorvaneV10"); };
  main.on_click = [&](std::string_view control) {
    if (control == "cb_1") ui.open_window(check);
  };
  Titles main_titles, check_titles, retitled;
  qt_operator::Script op;
  op.wait_for_window("w_main")
      .call([&] { main_titles = titles_of(ui.dialog(main)); })
      .click("cb_1")
      .wait_for_window("w_input_check_num")
      .call([&] { check_titles = titles_of(ui.dialog(check)); })
      .close_window()
      .wait_for_window("w_main")
      .call([&] {
        ui.set_title(main, "");  // the logic may take a title away again
        retitled = titles_of(ui.dialog(main));
      })
      .close_window();
  op.start();
  ui.open_window(main);
  EXPECT_TRUE(op.succeeded()) << op.failure().toStdString();
  EXPECT_EQ(main_titles.net_wm_name, "KorvaneV10");
  EXPECT_EQ(check_titles.net_wm_name, "");
  EXPECT_EQ(check_titles.wm_name.value_or(""), "");
  EXPECT_EQ(retitled.net_wm_name, "");
}

}  // namespace
