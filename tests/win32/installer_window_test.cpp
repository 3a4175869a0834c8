// The installer's own windows on the Win32 service: w_main and w_input_check_num driven by
// the window logic, with the machine, the registry and the server played by test doubles.
#include <memory>

#include "app/globals.h"
#include "runtime/win32/wide_text.h"
#include "tests/common/application_globals.h"
#include "tests/core/fakes.h"
#include "ui/main/w_main.h"
#include "win32_fixture.h"

namespace {

using rt::win32::narrow;
using rt::win32::window_text;

class TestPlatform : public rt::Platform {
 public:
  std::string computer = "POS-SERVER";
  std::string current_directory() override { return "C:\\pos"; }
  std::string computer_name() override { return computer; }
  bool file_exists(std::string_view) override { return true; }
  bool copy_file(std::string_view, std::string_view, bool) override { return true; }
  bool set_file_attributes(std::string_view, unsigned) override { return true; }
  bool delete_file(std::string_view) override { return true; }
  std::string last_error() override { return {}; }
  char separator() const override { return '\\'; }
  bool write_file(std::string_view, std::string_view) override { return true; }
  bool create_new_file(std::string_view) override { return true; }
};

class Win32Installer : public Win32UiTest {
 protected:
  Win32Installer() {
    // A server on which the database exists, nobody uses it, the checks before the drop
    // pass and every statement succeeds, each after a moment's wait.
    auto owned = std::make_unique<testing_support::ScriptedSession>();
    session = owned.get();
    session->answer_checks_as_a_healthy_server();
    session->answer("select_into", "sysdatabases where name", 0, "", "verava9");
    session->waits_per_call = 3;
    testing_support::set_up_globals(globals, std::move(owned), &ui);
  }

  std::string shown_text(const char* window, const char* control) {
    return narrow(window_text(ui.control(ui.handle(std::string_view(window)), control)));
  }

  app::Globals globals;
  testing_support::ScriptedSession* session = nullptr;
  TestPlatform platform;
  testing_support::MemoryRegistry registry;
  rt::Services services{ui, platform, registry};
};

TEST_F(Win32Installer, OverwritingInstallThroughTheKeyboardAndTheCheckCodeDialog) {
  ui::WMain w_main(globals, services);
  const HCURSOR normal = LoadCursorW(nullptr, IDC_ARROW);
  HCURSOR over_dialog = nullptr, after_install = nullptr;
  std::size_t statements_after_install = 0;
  win32_operator::ShownMessage done;
  win32_operator::Script op(ui);
  op.wait_for_window("w_main")
      .call([&] {
        EXPECT_EQ(window_text(ui.handle(w_main)), L"KorvaneV10");
        EXPECT_EQ(shown_text("w_main", "sle_sqlserver"), "POS-SERVER");
        EXPECT_EQ(shown_text("w_main", "sle_sourcedb"), "C:\\pos\\verava9.dat");
        EXPECT_EQ(GetFocus(), ui.control(w_main, "sle_sqlserver"));
      })
      .type("sle_password", "管理员密码")
      .press_alt(L'i')
      .wait_for_window("w_input_check_num")
      .call([&] {
        HWND dialog = ui.handle(std::string_view("w_input_check_num"));
        over_dialog = win32_operator::pointer_over(dialog);
        win32_operator::type(ui.control(dialog, "sle_1"), shown_text("w_input_check_num", "st_4"));
      })
      .click("cb_ok")
      .dismiss_message(&done)
      .call([&] {
        EXPECT_FALSE(IsWindowEnabled(ui.control(w_main, "cb_1")));
        EXPECT_EQ(shown_text("w_main", "st_info"), "安装新数据库成功！");
        after_install = win32_operator::pointer_over(ui.handle(w_main));
        statements_after_install = session->statements().size();
      })
      .press_alt(L'i')  // disabled after a successful installation
      .press_alt(L'e');
  run(w_main, op);

  EXPECT_EQ(over_dialog, normal);
  EXPECT_EQ(after_install, normal);
  EXPECT_EQ(done.title, "KorvaneV10");
  EXPECT_EQ(done.text, "安装新数据库成功！");
  EXPECT_EQ(globals.message->return_text, "1");
  ASSERT_FALSE(session->statements().empty());
  EXPECT_EQ(session->statements().size(), statements_after_install);
  std::string alias;
  EXPECT_TRUE(registry.read(
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\Client\\ConnectTo", "verava9", alias));
  EXPECT_EQ(alias, "DBMSSOCN,127.0.0.1,1433");
  EXPECT_NE(ui.text(w_main, "mle_1").find("none开始安装系统数据库...\r\n"), std::string::npos);
}

TEST_F(Win32Installer, NoticeFromTheOpenStepShowsBeforeTheWindow) {
  platform.computer = "  ";
  ui::WMain w_main(globals, services);
  win32_operator::ShownMessage notice;
  bool window_shown_under_notice = true;
  win32_operator::Script op(ui);
  op.call([&] {
      HWND window = ui.handle(std::string_view("w_main"));
      window_shown_under_notice = window != nullptr && IsWindowVisible(window);
    })
      .dismiss_message(&notice)
      .wait_for_window("w_main")
      .close_window();
  run(w_main, op);
  EXPECT_FALSE(window_shown_under_notice);
  EXPECT_EQ(notice.title, "提示");
  EXPECT_EQ(notice.text,
            "在本台机器上找不到MSS SQL Server, \r\n运行此程序需要安装MSS SQL Server。");
}

}  // namespace
