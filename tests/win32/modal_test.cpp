// Modal windows, message boxes, closing and the busy pointer: the check-code dialog over the
// installer window, the boxes' exact titles, what closes a window and what cannot.
#include <chrono>
#include <thread>

#include "app/globals.h"
#include "runtime/message.h"
#include "runtime/win32/wide_text.h"
#include "ui/confirm/w_input_check_num.h"
#include "win32_fixture.h"

namespace {

using rt::win32::narrow;
using rt::win32::window_text;
using sample::TestWindow;

class Win32Modal : public Win32UiTest {
 protected:
  HWND dialog_control(const char* name) {
    return ui.control(ui.handle(std::string_view("w_input_check_num")), name);
  }
};

TEST_F(Win32Modal, CheckCodeDialogIsModalOverTheInstallerAndAnswersThroughMessage) {
  for (const bool right_code : {true, false}) {
    SCOPED_TRACE(right_code);
    TestWindow main(sample::main_window());
    rt::MessageObject message;
    std::string answer = "(none)";
    main.on_click = [&](std::string_view control) {
      if (control != "cb_1") return;
      ui::WInputCheckNum check(ui, message);
      EXPECT_TRUE(ui.open_window(check));
      answer = message.return_text;
    };
    win32_operator::ShownMessage wrong;
    win32_operator::Script op(ui);
    op.wait_for_window("w_main")
        .press_alt(L'i')
        .wait_for_window("w_input_check_num")
        .call([&] {
          HWND dialog = ui.handle(std::string_view("w_input_check_num"));
          EXPECT_EQ(GetWindow(dialog, GW_OWNER), ui.handle(main));
          EXPECT_FALSE(IsWindowEnabled(ui.handle(main)));  // the installer takes no input
          EXPECT_EQ(GetFocus(), dialog_control("sle_1"));
        })
        .type("sle_1", "x")
        .click("cb_ok")
        .dismiss_message(&wrong)
        .call([&] {
          // The typed text stays, with the focus, for another try.
          EXPECT_EQ(GetFocus(), dialog_control("sle_1"));
          EXPECT_EQ(window_text(dialog_control("sle_1")), L"x");
          SetWindowTextW(dialog_control("sle_1"), L"");
          win32_operator::type(dialog_control("sle_1"),
                               narrow(window_text(dialog_control("st_4"))));
        })
        .click(right_code ? "cb_ok" : "cb_cancel")
        .wait_for_window("w_main")
        .call([&] {
          EXPECT_TRUE(IsWindowEnabled(ui.handle(main)));
          EXPECT_EQ(answer, right_code ? "1" : "0");
        })
        .close_window();
    run(main, op);
    EXPECT_EQ(wrong.title, "");
    EXPECT_EQ(wrong.text, "校验码输入不正确，请重新输入");
  }
}

TEST_F(Win32Modal, MessageBoxesShowTheirExactTitlesOverTheActiveWindow) {
  TestWindow w(sample::main_window());
  HWND owner = nullptr, main_handle = nullptr;
  w.on_click = [&](std::string_view) {
    ui.show_message("KorvaneV10", "不能连接到数据库。\r\n第二行");
    ui.show_message("", "校验码输入不正确，请重新输入");
  };
  win32_operator::ShownMessage first, second;
  win32_operator::Script op(ui);
  op.wait_for_window("w_main")
      .click("cb_1")
      .call([&] {
        owner = GetWindow(win32_operator::active_window(), GW_OWNER);
        main_handle = ui.handle(w);
      })
      .dismiss_message(&first)
      .dismiss_message(&second)
      .close_window();
  run(w, op);
  EXPECT_EQ(owner, main_handle);
  EXPECT_EQ(first.title, "KorvaneV10");
  EXPECT_EQ(first.text, "不能连接到数据库。\r\n第二行");
  EXPECT_EQ(second.title, "");  // an empty caption, not the system's "Error"
  EXPECT_EQ(second.text, "校验码输入不正确，请重新输入");
}

// The question before a change to the server: Enter answers No, only Yes itself says yes.
TEST_F(Win32Modal, AYesNoBoxTakesEnterForNo) {
  TestWindow w(sample::main_window());
  std::vector<bool> answers;
  w.on_click = [&](std::string_view) {
    answers.push_back(ui.ask_yes_no("KorvaneV10", "改为混合模式？\r\n第二行"));
  };
  win32_operator::ShownMessage first;
  win32_operator::Script op(ui);
  op.wait_for_window("w_main")
      .click("cb_1")
      .dismiss_message(&first)
      .click("cb_1")
      .click_message_button(IDYES)
      .wait_for_window("w_main")
      .call([&] { EXPECT_EQ(answers.size(), 2u); })
      .close_window();
  run(w, op);
  EXPECT_EQ(first.title, "KorvaneV10");
  EXPECT_EQ(first.text, "改为混合模式？\r\n第二行");
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

TEST_F(Win32Modal, CloseBoxAndAltF4CloseTheInstallerWindowLikeTheExitButton) {
  for (const bool alt_f4 : {false, true}) {
    SCOPED_TRACE(alt_f4);
    TestWindow w(sample::main_window());
    win32_operator::Script op(ui);
    op.wait_for_window("w_main").type("sle_sa", "sa");
    if (alt_f4)
      op.press_alt_f4();
    else
      op.close_window();
    run(w, op);
    EXPECT_EQ(w.close_queries, 1);
    EXPECT_EQ(ui.handle(w), nullptr);
    EXPECT_EQ(ui.text(w, "sle_sa"), "sa");  // the values stay readable
  }
}

TEST_F(Win32Modal, ALongOperationRepaintsButTakesNoInputAndRefusesToClose) {
  TestWindow w(sample::main_window());
  bool open_after_operation = false, status_painted = false;
  int close_queries_during_operation = -1;
  w.on_click = [&](std::string_view control) {
    if (control != "cb_1") return;
    // A long statement: the session's wait calls keep_painting while the operator tries to
    // close the window and to press the exit button.
    HWND window = ui.handle(w);
    PostMessageW(window, WM_CLOSE, 0, 0);
    win32_operator::close_box(window);
    win32_operator::press_alt_f4(window);
    win32_operator::press_alt(window, L'e');
    win32_operator::click(ui.control(w, "cb_2"));
    ui.set_text(w, "st_info", "正在装载...");
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end) {
      ui.keep_painting();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    RECT pending;
    status_painted = !GetUpdateRect(ui.control(w, "st_info"), &pending, FALSE);
    open_after_operation = IsWindowVisible(window) != FALSE;
    close_queries_during_operation = w.close_queries;
  };
  win32_operator::Script op(ui);
  op.wait_for_window("w_main")
      .click("cb_1")
      .wait_for_window("w_main")  // after the operation
      .close_window();            // the close box works again
  run(w, op);
  EXPECT_TRUE(open_after_operation);
  EXPECT_TRUE(status_painted);
  EXPECT_EQ(close_queries_during_operation, 0);
  EXPECT_EQ(w.clicks, std::vector<std::string>{"cb_1"});
  EXPECT_EQ(w.close_queries, 1);
}

TEST_F(Win32Modal, BusyPointerShowsOverTheWorkingWindowOnly) {
  TestWindow main(sample::main_window());
  TestWindow check(sample::check_dialog());
  const HCURSOR busy = LoadCursorW(nullptr, IDC_WAIT);
  const HCURSOR normal = LoadCursorW(nullptr, IDC_ARROW);
  std::vector<std::string> seen;
  auto note = [&](const char* where, HWND window) {
    const HCURSOR shown = win32_operator::pointer_over(window);
    seen.push_back(std::string(where) + (shown == busy     ? ":busy"
                                         : shown == normal ? ":normal"
                                                           : ":other"));
  };
  main.on_click = [&](std::string_view control) {
    if (control != "cb_1") return;
    ui.set_pointer(rt::Pointer::Busy);
    note("main", ui.handle(main));
    ui.show_message("提示", "busy");
    note("main after box", ui.handle(main));
    ui.open_window(check);
    note("main after dialog", ui.handle(main));
    ui.set_pointer(rt::Pointer::Normal);
    note("main at the end", ui.handle(main));
  };
  win32_operator::Script op(ui);
  op.wait_for_window("w_main")
      .click("cb_1")
      .call([&] {
        note("box", win32_operator::active_window());
        note("main under box", ui.handle(main));
      })
      .dismiss_message()
      .wait_for_window("w_input_check_num")
      .call([&] { note("dialog", ui.handle(check)); })
      .close_window()
      .wait_for_window("w_main")
      .close_window();
  run(main, op);
  EXPECT_EQ(seen, (std::vector<std::string>{"main:busy", "box:normal", "main under box:normal",
                                            "main after box:busy", "dialog:normal",
                                            "main after dialog:busy", "main at the end:normal"}));
}

}  // namespace
