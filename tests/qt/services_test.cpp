// The services around the windows: pointer, choosers, screen, repainting, start-up.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "qt_fixture.h"
#include "runtime/qt/qt_application.h"

namespace {

class QtServices : public QtUiTest {};

TEST_F(QtServices, BusyPointerIsSetOnceAndRestored) {
  ui.set_pointer(rt::Pointer::Busy);
  ui.set_pointer(rt::Pointer::Busy);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  ui.set_pointer(rt::Pointer::Normal);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  ui.set_pointer(rt::Pointer::Normal);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // A message box shown while busy gets the normal pointer; busy returns after it.
  ui.set_pointer(rt::Pointer::Busy);
  const QCursor* over_box = nullptr;
  qt_operator::Script op;
  op.call([&] { over_box = QApplication::overrideCursor(); }).dismiss_message();
  op.start();
  ui.show_message("提示", "busy");
  EXPECT_TRUE(op.succeeded()) << op.failure().toStdString();
  EXPECT_EQ(over_box, nullptr);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  ui.set_pointer(rt::Pointer::Normal);
}

// The check-code dialog opened in the middle of an installation: the operator types there
// under the normal pointer, also while a wrong-code box stands over it; the busy pointer
// returns over the installer window when the procedure goes on.
TEST_F(QtServices, NoBusyPointerOverADialogOpenedWhileBusyUntilItCloses) {
  using sample::TestWindow;
  TestWindow main(sample::main_window());
  TestWindow check(sample::check_dialog());
  auto shape = [] {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor == nullptr ? Qt::ArrowCursor : cursor->shape();
  };
  std::vector<Qt::CursorShape> seen;
  main.on_click = [&](std::string_view control) {
    if (control != "cb_1") return;
    ui.set_pointer(rt::Pointer::Busy);
    ui.open_window(check);
    seen.push_back(shape());  // after the dialog: busy again
    ui.set_pointer(rt::Pointer::Normal);
  };
  check.on_click = [&](std::string_view control) {
    if (control == "cb_ok") ui.show_message("", "校验码输入不正确，请重新输入");
    if (control == "cb_cancel") ui.close_window(check);
  };
  qt_operator::Script op;
  op.wait_for_window("w_main")
      .click("cb_1")
      .wait_for_window("w_input_check_num")
      .call([&] { seen.push_back(shape()); })
      .click("cb_ok")
      .call([&] { seen.push_back(shape()); })  // over the box
      .dismiss_message()
      .wait_for_window("w_input_check_num")
      .call([&] { seen.push_back(shape()); })  // the box has gone, the dialog stays
      .click("cb_cancel")
      .wait_for_window("w_main")
      .call([&] { seen.push_back(shape()); })
      .close_window();
  run(main, op);
  EXPECT_EQ(seen, (std::vector<Qt::CursorShape>{Qt::ArrowCursor, Qt::ArrowCursor, Qt::ArrowCursor,
                                                Qt::WaitCursor, Qt::ArrowCursor}));
}

TEST_F(QtServices, ChoosersReturnTheChoiceOrNothingWhenCancelled) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString template_path = dir.filePath("verava9.dat");
  QFile file(template_path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();

  std::string folder = "old", path = "old", name = "old";
  {
    qt_operator::Script op;
    op.choose_path(dir.path());
    op.start();
    EXPECT_EQ(ui.choose_folder("选择数据文件夹", folder), 1);
    EXPECT_TRUE(op.succeeded()) << op.failure().toStdString();
    EXPECT_EQ(QDir(QString::fromStdString(folder)), QDir(dir.path()));
  }
  {
    qt_operator::Script op;
    op.choose_path(template_path);
    op.start();
    EXPECT_EQ(ui.choose_file("选择模板数据库", path, name), 1);
    EXPECT_TRUE(op.succeeded()) << op.failure().toStdString();
    EXPECT_EQ(QString::fromStdString(path), QDir::toNativeSeparators(template_path));
    EXPECT_EQ(name, "verava9.dat");
  }
  {
    qt_operator::Script op;
    op.cancel_chooser().cancel_chooser();
    op.start();
    EXPECT_EQ(ui.choose_folder("title", folder), 0);
    EXPECT_EQ(ui.choose_file("title", path, name), 0);
    EXPECT_TRUE(op.succeeded()) << op.failure().toStdString();
    EXPECT_EQ(folder, "");
    EXPECT_EQ(path, "");
    EXPECT_EQ(name, "");
  }
}

TEST_F(QtServices, KeepPaintingRunsPendingWorkOfTheWindows) {
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  ui.keep_painting();
  EXPECT_TRUE(ran);
}

TEST(QtStart, RunsTheProgramWithTheQtServiceUnderItsNameAndIcon) {
  char program[] = "db_install_pos";
  char* argv[] = {program, nullptr};
  bool got_qt_ui = false;
  const int exit_code = rt::run_with_qt(1, argv, [&](rt::Ui& ui) {
    got_qt_ui = dynamic_cast<rt::QtUi*>(&ui) != nullptr;
    return 7;
  });
  EXPECT_EQ(exit_code, 7);
  EXPECT_TRUE(got_qt_ui);
  EXPECT_EQ(QCoreApplication::applicationName(), "db_install_pos");
  const auto sizes = QApplication::windowIcon().availableSizes();
  for (int size : {16, 32, 48, 64}) EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
}

TEST(QtOperator, StepThatCannotActFailsAndClosesTheWindows) {
  rt::QtUi ui;
  sample::TestWindow w(sample::main_window());
  qt_operator::Script op(std::chrono::milliseconds(300));
  op.wait_for_window("w_main").wait_for_window("w_input_check_num").click("cb_1");
  op.start();
  EXPECT_TRUE(ui.open_window(w));  // returns: the script closed the window
  EXPECT_FALSE(op.succeeded());
  EXPECT_TRUE(op.failure().contains("w_input_check_num")) << op.failure().toStdString();
  EXPECT_EQ(w.close_queries, 1);
  EXPECT_TRUE(w.clicks.empty());
}

}  // namespace
