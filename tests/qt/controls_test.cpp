// Control properties as the window logic and the operator see them.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "qt_fixture.h"

namespace {

using sample::TestWindow;

class QtControls : public QtUiTest {};

TEST_F(QtControls, PasswordFieldMasksWhatIsTyped) {
  TestWindow w(sample::main_window());
  qt_operator::Script op;
  op.wait_for_window("w_main")
      .type("sle_password", "s3cret")
      .call([&] {
        const auto* field = static_cast<QLineEdit*>(widget(w, "sle_password"));
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(field->displayText().contains("s3cret"));
        EXPECT_EQ(field->displayText().size(), 6);
        EXPECT_EQ(ui.text(w, "sle_password"), "s3cret");
        EXPECT_EQ(static_cast<QLineEdit*>(widget(w, "sle_sa"))->echoMode(), QLineEdit::Normal);
      })
      .close_window();
  run(w, op);
}

TEST_F(QtControls, RadioButtonsFormOneGroupWithOneChoice) {
  TestWindow w(sample::main_window());
  auto chosen = [&] {
    std::string names;
    for (const char* rb : {"rb_1", "rb_2", "rb_3"})
      if (ui.checked(w, rb)) names += rb;
    return names;
  };
  qt_operator::Script op;
  op.wait_for_window("w_main")
      .call([&] { EXPECT_EQ(chosen(), "rb_1"); })
      .click("rb_2")
      .call([&] { EXPECT_EQ(chosen(), "rb_2"); })
      .call([&] {
        ui.set_checked(w, "rb_3", true);
        EXPECT_EQ(chosen(), "rb_3");
        ui.set_checked(w, "rb_3", false);  // cannot leave the group without a choice
        EXPECT_EQ(chosen(), "rb_3");
        // A click on the empty right part of the control chooses it too.
        QWidget* rb_1 = widget(w, "rb_1");
        QTest::mouseClick(rb_1, Qt::LeftButton, {}, QPoint(rb_1->width() - 3, rb_1->height() / 2));
        EXPECT_EQ(chosen(), "rb_1");
      })
      .close_window();
  run(w, op);
  EXPECT_TRUE(w.clicks.empty());  // radio buttons have no click event of their own
}

// As in the platform's dialogs: the radio group is one stop of the Tab key, on its checked
// button, and the arrow keys move the choice round the group.
TEST_F(QtControls, TabReachesTheCheckedRadioButtonAndArrowsMoveTheChoice) {
  TestWindow w(sample::main_window());
  std::vector<std::string> seen;  // focus:checked after each key
  auto note = [&] {
    const QWidget* focus = QApplication::focusWidget();
    std::string checked;
    for (const char* rb : {"rb_1", "rb_2", "rb_3"})
      if (ui.checked(w, rb)) checked = rb;
    seen.push_back((focus != nullptr ? focus->objectName().toStdString() : "") + ":" + checked);
  };
  qt_operator::Script op;
  op.wait_for_window("w_main").call([&] { ui.set_focus(w, "cb_3"); });
  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
      {Qt::Key_Tab, {}},     {Qt::Key_Right, {}}, {Qt::Key_Down, {}},  {Qt::Key_Down, {}},
      {Qt::Key_Up, {}},      {Qt::Key_Left, {}},  {Qt::Key_Tab, {}},   {Qt::Key_Backtab, {}},
      {Qt::Key_Backtab, {}}, {Qt::Key_Tab, {}},   {Qt::Key_Space, {}},
  };
  for (auto [key, modifiers] : keys) op.press(key, modifiers).call(note);
  op.close_window();
  run(w, op);
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "rb_1:rb_1",           // Tab from cb_3 to the group, on the checked one
                      "rb_2:rb_2",           // Right: the next one, chosen
                      "rb_3:rb_3",           // Down: the next one
                      "rb_1:rb_1",           // Down from the last: round to the first
                      "rb_3:rb_3",           // Up from the first: round to the last
                      "rb_2:rb_2",           // Left
                      "sle_sqlserver:rb_2",  // Tab leaves the group
                      "rb_2:rb_2",           // Shift+Tab comes back to the checked one
                      "cb_3:rb_2",           // and passes over the others
                      "rb_2:rb_2", "rb_2:rb_2"}));
  EXPECT_TRUE(w.clicks.empty());
}

TEST_F(QtControls, TextsComeBackExactlyAsStoredOrTyped) {
  TestWindow w(sample::main_window());
  qt_operator::Script op;
  op.wait_for_window("w_main")
      .call([&] {
        EXPECT_EQ(ui.text(w, "mle_1"), "none");
        ui.set_text(w, "mle_1", "none\r\nline\r\n");
        EXPECT_EQ(ui.text(w, "mle_1"), "none\r\nline\r\n");
        EXPECT_EQ(static_cast<QPlainTextEdit*>(widget(w, "mle_1"))->toPlainText(), "none\nline\n");
        // The progress log grows by appending to what it holds.
        std::string log = "none\r\nline\r\n";
        for (const char* line : {"开始安装系统数据库...", "a < b & c", "\tend"}) {
          log += std::string(line) + "\r\n";
          ui.set_text(w, "mle_1", ui.text(w, "mle_1") + line + "\r\n");
          EXPECT_EQ(ui.text(w, "mle_1"), log);
        }
        ui.set_text(w, "st_info", "第一行\r\n<b>第二行</b>");
        EXPECT_EQ(ui.text(w, "st_info"), "第一行\r\n<b>第二行</b>");
        EXPECT_EQ(static_cast<QLabel*>(widget(w, "st_info"))->text(), "第一行\n<b>第二行</b>");
        EXPECT_EQ(ui.text(w, "cb_1"), "安装(&I)");
        const std::string long_path(40000, 'x');  // no length limit on the fields
        ui.set_text(w, "sle_sourcedb", long_path);
        EXPECT_EQ(ui.text(w, "sle_sourcedb"), long_path);
        EXPECT_EQ(static_cast<QLineEdit*>(widget(w, "sle_sourcedb"))->text().size(), 40000);
      })
      .type("sle_sqlserver", "192.168.0.1\\服务器")
      .type("mle_1", "\n手工")
      .call([&] {
        EXPECT_EQ(ui.text(w, "sle_sqlserver"), "192.168.0.1\\服务器");
        EXPECT_EQ(ui.text(w, "mle_1").substr(0, 4), "none");
        EXPECT_NE(ui.text(w, "mle_1").find("\r\n手工"), std::string::npos);
        ui.set_text(w, "sle_sqlserver", "db1");  // the logic overwrites what was typed
        EXPECT_EQ(ui.text(w, "sle_sqlserver"), "db1");
      })
      .close_window();
  run(w, op);
  // After the window has closed its last values stay readable.
  EXPECT_EQ(ui.text(w, "sle_sqlserver"), "db1");
  EXPECT_TRUE(ui.checked(w, "rb_1"));
  EXPECT_EQ(ui.text(w, "no_such_control"), "");
}

TEST_F(QtControls, TabVisitsTabValuesInOrderTiesInCreationOrder) {
  struct Case {
    rt::WindowDesign design;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {sample::main_window(),
       {"sle_sqlserver", "sle_sqldbpath", "sle_sourcedb", "sle_sa", "sle_password", "cb_2", "cb_1",
        "mle_1", "cb_selectfile", "cb_3", "rb_1", "sle_sqlserver"}},
      {sample::check_dialog(), {"sle_1", "cb_cancel", "cb_ok", "sle_1"}},
  };
  for (const auto& c : cases) {
    TestWindow w(c.design);
    std::vector<std::string> visited;
    auto note_focus = [&] {
      const QWidget* focus = QApplication::focusWidget();
      visited.push_back(focus != nullptr ? focus->objectName().toStdString() : "");
    };
    qt_operator::Script op;
    op.wait_for_window(QString::fromStdString(c.design.name)).call(note_focus);
    for (std::size_t i = 1; i < c.order.size(); ++i) op.press(Qt::Key_Tab).call(note_focus);
    op.close_window();
    run(w, op);
    EXPECT_EQ(visited, c.order);
  }
}

TEST_F(QtControls, DisabledButtonIgnoresTheOperatorAndFocusFollowsTheLogic) {
  TestWindow w(sample::main_window());
  qt_operator::Script op;
  op.wait_for_window("w_main")
      .call([&] {
        ui.set_enabled(w, "cb_1", false);
        EXPECT_FALSE(ui.enabled(w, "cb_1"));
        ui.set_focus(w, "sle_sa");
      })
      .click("cb_1")
      .press(Qt::Key_I, Qt::AltModifier)
      .call([&] {
        EXPECT_EQ(QApplication::focusWidget(), widget(w, "sle_sa"));
        ui.set_enabled(w, "cb_1", true);
        EXPECT_TRUE(ui.enabled(w, "cb_1"));
      })
      .click("cb_1")
      .close_window();
  run(w, op);
  EXPECT_EQ(w.clicks, std::vector<std::string>{"cb_1"});
}

}  // namespace

namespace {

TEST_F(QtControls, AStatusTooLongForItsBoxKeepsTheWholeTextAsATooltip) {
  TestWindow w(sample::main_window());
  // Whatever the face, the error about both files does not fit the status line's box.
  const std::string long_error =
      "开始创建新数据库...    安装失败:CREATE FILE encountered operating system error 3(The "
      "system cannot find the path specified.) while attempting to open or create the physical "
      "file 'C:\\nowhere\\verava9_Data.MDF'. CREATE FILE encountered operating system error "
      "3(The system cannot find the path specified.) while attempting to open or create the "
      "physical file 'C:\\nowhere\\verava9_Log.LDF'. CREATE DATABASE failed. Some file names "
      "listed could not be created. Check related errors.";
  qt_operator::Script op;
  op.wait_for_window("w_main")
      .call([&] {
        auto* status = static_cast<QLabel*>(widget(w, "st_info"));
        ui.set_text(w, "st_info", "安装新数据库成功！");
        EXPECT_TRUE(status->toolTip().isEmpty());
        // The 28-pt title is one line: it shows whole, no tooltip needed.
        EXPECT_TRUE(static_cast<QLabel*>(widget(w, "st_8"))->toolTip().isEmpty());
        ui.set_text(w, "st_info", long_error);
        EXPECT_EQ(status->toolTip().toStdString(), long_error);
      })
      .close_window();
  run(w, op);
}

}  // namespace
