// How the operator's actions reach the window logic, and how windows close and nest.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <chrono>

#include "qt_fixture.h"

namespace {

using sample::TestWindow;

class QtEvents : public QtUiTest {};

TEST_F(QtEvents, MnemonicsAndMouseClicksPressButtonsButEnterDoesNot) {
  TestWindow w(sample::main_window());
  qt_operator::Script op;
  op.wait_for_window("w_main")
      .press(Qt::Key_I, Qt::AltModifier)
      .call([&] { EXPECT_EQ(w.clicks.size(), 1u); })  // at once, as a mouse click
      .click("cb_3")
      .type("sle_sa", "sa")
      .press(Qt::Key_Return)  // in a field
      .call([&] { ui.set_focus(w, "cb_1"); })
      .press(Qt::Key_Return)  // on a button
      .press(Qt::Key_E, Qt::AltModifier)
      .close_window();
  run(w, op);
  EXPECT_EQ(w.clicks, (std::vector<std::string>{"cb_1", "cb_3", "cb_2"}));
}

TEST_F(QtEvents, EscapeAndEnterCloseNeitherWindowButTheCloseBoxDoes) {
  struct Case {
    rt::WindowDesign design;
    const char* field;
  };
  const Case cases[] = {{sample::main_window(), "sle_sa"}, {sample::check_dialog(), "sle_1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.design.name);
    TestWindow w(c.design);
    qt_operator::Script op;
    op.wait_for_window(QString::fromStdString(c.design.name))
        .press(Qt::Key_Escape)
        .type(c.field, "12")
        .press(Qt::Key_Escape)
        .press(Qt::Key_Return)
        .call([&] {
          EXPECT_TRUE(ui.dialog(w)->isVisible());
          EXPECT_EQ(ui.text(w, c.field), "12");  // what was typed stays
        })
        .close_window();
    run(w, op);
    EXPECT_EQ(w.close_queries, 1);  // the close box alone
    EXPECT_TRUE(w.clicks.empty());
    EXPECT_EQ(ui.dialog(w), nullptr);
  }
}

TEST_F(QtEvents, ACloseRequestDuringALongOperationIsRefused) {
  TestWindow w(sample::main_window());
  bool open_after_operation = false;
  int close_queries_during_operation = -1;
  w.on_click = [&](std::string_view control) {
    if (control != "cb_1") return;
    // A long statement: the window only repaints meanwhile, as the session's wait does.
    QDialog* dialog = ui.dialog(w);
    QTimer::singleShot(50, dialog, [dialog] { dialog->close(); });
    QTimer::singleShot(60, dialog,
                       [dialog] { QTest::keyClick(dialog, Qt::Key_F4, Qt::AltModifier); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end) {
      ui.keep_painting();
      QThread::msleep(5);
    }
    open_after_operation = ui.dialog(w) != nullptr && ui.dialog(w)->isVisible();
    close_queries_during_operation = w.close_queries;
    ui.show_message("", "done");
  };
  qt_operator::Script op;
  op.wait_for_window("w_main").click("cb_1").dismiss_message().close_window();
  run(w, op);
  EXPECT_TRUE(open_after_operation);
  EXPECT_EQ(close_queries_during_operation, 0);
  EXPECT_EQ(w.close_queries, 1);  // the close box works again afterwards
}

TEST_F(QtEvents, CloseWindowFromAClickHandlerEndsTheWindow) {
  TestWindow w(sample::main_window());
  bool values_readable_in_close_query = false;
  w.on_click = [&](std::string_view control) {
    if (control == "cb_2") ui.close_window(w);
  };
  w.on_close_query = [&] {
    values_readable_in_close_query = ui.text(w, "sle_sa") == "sa";
    ui.close_window(w);  // closing again while closing changes nothing
  };
  qt_operator::Script op;
  op.wait_for_window("w_main").type("sle_sa", "sa").click("cb_2");
  run(w, op);
  EXPECT_EQ(w.close_queries, 1);
  EXPECT_TRUE(values_readable_in_close_query);
}

TEST_F(QtEvents, WindowClosedByItsOpenStepDoesNotWait) {
  TestWindow w(sample::check_dialog());
  w.on_open = [&] { ui.close_window(w); };
  EXPECT_TRUE(ui.open_window(w));
  EXPECT_EQ(w.close_queries, 1);
}

TEST_F(QtEvents, MessageBoxFromAClickIsAnsweredWithEnter) {
  TestWindow w(sample::main_window());
  int shown = 0;
  QString parent;
  w.on_click = [&](std::string_view control) {
    if (control == "cb_1") {
      ui.show_message("KorvaneV10", "不能连接到数据库。\r\n第二行");
      ui.show_message("", "校验码输入不正确，请重新输入");
      ++shown;
    }
  };
  qt_operator::ShownMessage first, second;
  qt_operator::Script op;
  op.wait_for_window("w_main")
      .click("cb_1")
      .call([&] { parent = QApplication::activeModalWidget()->parentWidget()->objectName(); })
      .dismiss_message(&first)
      .dismiss_message(&second)
      .call([&] { EXPECT_EQ(shown, 1); })
      .close_window();
  run(w, op);
  EXPECT_EQ(first.title, "KorvaneV10");
  EXPECT_EQ(first.text, "不能连接到数据库。\n第二行");
  EXPECT_EQ(second.title, "");
  EXPECT_EQ(second.text, "校验码输入不正确，请重新输入");
  EXPECT_EQ(parent, "w_main");
}

// The question before a change to the server: Enter answers No, only Yes itself says yes.
TEST_F(QtEvents, AYesNoBoxTakesEnterForNo) {
  TestWindow w(sample::main_window());
  std::vector<bool> answers;
  w.on_click = [&](std::string_view control) {
    if (control == "cb_1")
      answers.push_back(ui.ask_yes_no("KorvaneV10", "改为混合模式？\r\n第二行"));
  };
  qt_operator::ShownMessage first;
  qt_operator::Script op;
  op.wait_for_window("w_main")
      .click("cb_1")
      .dismiss_message(&first)
      .click("cb_1")
      .click_message_button(QMessageBox::Yes)
      .call([&] { EXPECT_EQ(answers.size(), 2u); })
      .close_window();
  run(w, op);
  EXPECT_EQ(first.title, "KorvaneV10");
  EXPECT_EQ(first.text, "改为混合模式？\n第二行");
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

TEST_F(QtEvents, NestedModalDialogOpensOverItsOpenerAndCloses) {
  TestWindow main(sample::main_window());
  TestWindow check(sample::check_dialog());
  bool nested_returned = false;
  main.on_click = [&](std::string_view control) {
    if (control == "cb_1") nested_returned = ui.open_window(check);
    if (control == "cb_2") ui.close_window(main);
  };
  check.on_click = [&](std::string_view control) {
    if (control == "cb_ok") ui.close_window(check);
  };
  qt_operator::Script op;
  op.wait_for_window("w_main")
      .press(Qt::Key_I, Qt::AltModifier)
      .wait_for_window("w_input_check_num")
      .call([&] {
        EXPECT_EQ(ui.dialog(check)->parentWidget(), ui.dialog(main));
        EXPECT_EQ(QApplication::focusWidget(), widget(check, "sle_1"));
      })
      .type("sle_1", "1234")
      .click("cb_ok")
      .wait_for_window("w_main")
      .call([&] {
        EXPECT_TRUE(nested_returned);
        EXPECT_EQ(ui.text(check, "sle_1"), "1234");
      })
      .click("cb_2");
  run(main, op);
  EXPECT_EQ(main.clicks, (std::vector<std::string>{"cb_1", "cb_2"}));
  EXPECT_EQ(check.clicks, std::vector<std::string>{"cb_ok"});
  EXPECT_EQ(check.close_queries, 1);
  EXPECT_EQ(main.close_queries, 1);
}

TEST_F(QtEvents, OpenStepPlacesTheWindowInScreenUnits) {
  TestWindow w(sample::check_dialog());
  w.on_open = [&] { ui.move(w, 1000, 400); };
  qt_operator::Script op;
  op.wait_for_window("w_input_check_num")
      .call([&] {
        EXPECT_EQ(ui.dialog(w)->pos(), QPoint(ui.units().x_pixels(1000), ui.units().y_pixels(400)));
      })
      .close_window();
  run(w, op);
}

}  // namespace
