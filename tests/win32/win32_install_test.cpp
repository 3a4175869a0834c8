// Whole installations as an operator makes them on Windows: the real installer window on the
// Win32 service, typed into and clicked, the Windows ODBC session (Wine's odbc32, the host's
// unixODBC and FreeTDS), the Windows files and registry, against the stand-in under Wine.
#include <algorithm>
#include <chrono>
#include <regex>

#include "runtime/win32/control_painting.h"
#include "runtime/win32/wide_text.h"
#include "runtime/windows/windows_platform.h"
#include "runtime/windows/windows_registry.h"
#include "tests/common/application_globals.h"
#include "tests/common/install_log.h"
#include "tests/common/scratch_directory.h"
#include "tests/windows/raw_registry.h"
#include "tests/windows/server_probe.h"
#include "ui/main/w_main.h"
#include "win32_operator.h"

namespace {

using namespace windows_tests;
using rt::win32::narrow;
using rt::win32::window_text;
using win32_operator::ShownMessage;

const std::wstring kConnectTo = L"SOFTWARE\\Microsoft\\MSSQLServer\\Client\\ConnectTo";
const std::vector<std::string>& kFreshLog = testing_support::kFreshInstallationLog;

// The window service, noting how the status line looks at each percentage it is given: the
// share of its width drawn in the fill colour, read back from the screen.
class ObservedUi : public rt::Win32Ui {
 public:
  std::vector<int> percents, filled;

  void set_progress(rt::Window& window, std::string_view name, int percent) override {
    rt::Win32Ui::set_progress(window, name, percent);
    HWND status = control(window, name);
    RedrawWindow(status, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    percents.push_back(percent);
    filled.push_back(filled_share(status));
  }

 private:
  static int filled_share(HWND status) {
    const COLORREF fill = rt::win32::progress_fill(RGB(166, 202, 240), RGB(0, 0, 255));
    RECT r;
    GetClientRect(status, &r);
    HDC dc = GetDC(status);
    int count = 0;
    for (int x = 0; x < r.right; ++x) count += GetPixel(dc, x, r.bottom * 4 / 5) == fill;
    ReleaseDC(status, dc);
    return r.right > 0 ? (count * 100 + r.right / 2) / r.right : -1;
  }
};

class Win32WineInstall : public ::testing::Test {
 protected:
  Win32WineInstall() {
    remove_alias();
    testing_support::set_up_globals(globals_, std::make_unique<rt::OdbcSession>(), &ui_);
    sa_ = std::make_unique<ServerProbe>(standin_, "sa", standin_.sa_password());
    template_ = make_template(*sa_);
  }
  ~Win32WineInstall() override { remove_alias(); }

  // The operator fills the fields for the stand-in; the login stays the default "sa".
  win32_operator::Script& fill_in(win32_operator::Script& op) {
    return op.wait_for_window("w_main")
        .replace("sle_sqlserver", standin_.server())
        .replace("sle_sqldbpath", "c:\\data")
        .replace("sle_sourcedb", template_)
        .type("sle_password", standin_.sa_password());
  }

  // Opens the window while the operator acts; the script must close it.
  void run(win32_operator::Script& op) {
    op.start();
    ui_.open_window(w_main_);
    EXPECT_TRUE(op.succeeded()) << op.failure();
  }

  std::string shown(const char* window, const char* control) {
    return narrow(window_text(ui_.control(ui_.handle(std::string_view(window)), control)));
  }

  std::vector<std::string> log_lines() {
    return testing_support::log_lines_of(ui_.text(w_main_, "mle_1"));
  }

  testing_support::ScratchDirectory scratch_;
  WineStandin standin_;
  std::unique_ptr<ServerProbe> sa_;
  ObservedUi ui_;
  rt::WindowsPlatform platform_;
  rt::WindowsRegistry registry_;
  app::Globals globals_;
  ui::WMain w_main_{globals_, rt::Services{ui_, platform_, registry_}};
  std::string template_;
  const HCURSOR normal_ = LoadCursorW(nullptr, IDC_ARROW);
};

TEST_F(Win32WineInstall, FreshInstallationByKeyboardAndClick) {
  ShownMessage done;
  HCURSOR after = nullptr;
  win32_operator::Script op(ui_, std::chrono::seconds(60));
  fill_in(op);
  // From the password, Tab passes the buttons to the checked choice; the arrows move it.
  for (int i = 0; i < 5; ++i) op.press_key(VK_TAB);
  op.press_key(VK_RIGHT)
      .press_key(VK_RIGHT)
      .click("cb_1")
      .dismiss_message(&done)
      .call([&] {
        EXPECT_FALSE(IsWindowEnabled(ui_.control(w_main_, "cb_1")));
        EXPECT_EQ(shown("w_main", "st_info"), "安装新数据库成功！");
        after = win32_operator::pointer_over(ui_.handle(w_main_));
      })
      .press_alt(L'e');
  run(op);

  EXPECT_EQ(done.title, "KorvaneV10");
  EXPECT_EQ(done.text, "安装新数据库成功！");
  EXPECT_EQ(after, normal_);
  EXPECT_EQ(log_lines(), kFreshLog);
  EXPECT_TRUE(sa_->database_exists("verava9"));
  EXPECT_EQ(sa_->first_row("select sys_var_name, sys_var_value from verava9.dbo.t_sys_system "
                           "where sys_var_id = ?",
                           {"Is_Distributed"}, 2),
            (std::vector<std::string>{"分店/配送中心", "2"}));
  EXPECT_EQ(raw_read(kView64, kConnectTo, L"verava9"), L"DBMSSOCN,127.0.0.1,1433");
  EXPECT_EQ(raw_read(kView32, kConnectTo, L"verava9"), L"DBMSSOCN,127.0.0.1,1433");
  EXPECT_FALSE(platform_.file_exists("c:\\qm.tmp"));
  EXPECT_TRUE(platform_.file_exists("c:\\data\\verava9_Data.MDF"));

  // The template copy's percentages (CopyFileExW's progress routine), then the restore's, each
  // drawn as a fill over that share of the status line, and the fill gone when each ends.
  std::vector<int> expected = {0, 100, -1, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, -1};
  EXPECT_EQ(ui_.percents, expected);
  ASSERT_EQ(ui_.filled.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(ui_.filled[i], std::max(expected[i], 0), 1)
        << "at " << ui_.percents[i] << " percent";
}

TEST_F(Win32WineInstall, OverAnExistingDatabaseAfterAWrongCheckCode) {
  sa_->run("dbo.sp_addlogin 'verava9','wnqzpte'");
  sa_->run(
      "CREATE DATABASE verava9 ON PRIMARY (NAME = N'old_data', FILENAME = N'c:\\data\\old.mdf') "
      "LOG ON (NAME = N'old_log', FILENAME = N'c:\\data\\old.ldf')");
  std::string code;
  std::string kept_after_wrong;
  bool focus_after_wrong = false;
  ShownMessage wrong, done;
  win32_operator::Script op(ui_, std::chrono::seconds(60));
  fill_in(op)
      .click("rb_2")
      .press_alt(L'i')
      .wait_for_window("w_input_check_num")
      .call([&] {
        code = shown("w_input_check_num", "st_4");
        win32_operator::type(GetFocus(), "0000");  // never drawn
      })
      .click("cb_ok")
      .dismiss_message(&wrong)
      .wait_for_window("w_input_check_num")
      .call([&] {
        HWND field = ui_.control(ui_.handle(std::string_view("w_input_check_num")), "sle_1");
        focus_after_wrong = GetFocus() == field;
        kept_after_wrong = narrow(window_text(field));
        win32_operator::replace(field, code);
      })
      .click("cb_ok")
      .dismiss_message(&done)
      .close_window();
  run(op);

  EXPECT_EQ(wrong.title, "");
  EXPECT_EQ(wrong.text, "校验码输入不正确，请重新输入");
  EXPECT_TRUE(focus_after_wrong);
  EXPECT_EQ(kept_after_wrong, "0000");
  EXPECT_EQ(done.title, "KorvaneV10");
  EXPECT_EQ(done.text, "安装新数据库成功！");
  EXPECT_EQ(globals_.message->return_text, "1");

  std::vector<std::string> lines = log_lines();
  ASSERT_GT(lines.size(), 6u);
  std::smatch copy;
  const std::regex copy_line("旧数据库已备份到：(c:\\\\data\\\\verava9_[0-9]{8}_[0-9]{6}\\.bak)");
  ASSERT_TRUE(std::regex_match(lines[6], copy, copy_line)) << lines[6];
  EXPECT_TRUE(platform_.file_exists(copy[1].str()));
  lines.erase(lines.begin() + 6);
  std::vector<std::string> expected = kFreshLog;
  expected.insert(expected.begin() + 5,
                  {"检测旧数据库是否正在使用中...", "删除旧数据库及相关信息..."});
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(sa_->first_row("select sys_var_name, sys_var_value from verava9.dbo.t_sys_system "
                           "where sys_var_id = ?",
                           {"Is_Distributed"}, 2),
            (std::vector<std::string>{"总部", "1"}));
}

TEST_F(Win32WineInstall, ADataFolderTheServerLacksIsRefusedBeforeAnyChange) {
  ShownMessage refusal;
  bool install_enabled = false;
  HCURSOR after = nullptr;
  win32_operator::Script op(ui_, std::chrono::seconds(60));
  fill_in(op)
      .replace("sle_sqldbpath", "c:\\nosuch")
      .click("cb_1")
      .dismiss_message(&refusal)
      .call([&] {
        install_enabled = IsWindowEnabled(ui_.control(w_main_, "cb_1"));
        after = win32_operator::pointer_over(ui_.handle(w_main_));
      })
      .click("cb_2");
  run(op);

  EXPECT_EQ(refusal.title, "警告");
  EXPECT_EQ(refusal.text,
            "数据文件夹“c:\\nosuch”在数据库服务器上不存在。\r\n请在数据库服务器上建立这个文件夹，"
            "或者选择一个已有的文件夹，然后重新安装。服务器上没有做任何改动。");
  EXPECT_EQ(ui_.text(w_main_, "st_info"), "数据文件夹在数据库服务器上不存在：c:\\nosuch");
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{"开始安装系统数据库...", "正在连接数据库服务器...",
                                      "连接数据库成功", "正在复制模板数据库文件...",
                                      "数据文件夹在数据库服务器上不存在：c:\\nosuch"}));
  EXPECT_TRUE(install_enabled);
  EXPECT_EQ(after, normal_);
  EXPECT_FALSE(sa_->database_exists("verava9"));
  EXPECT_FALSE(
      sa_->first_row("select name from master.dbo.syslogins where name = ?", {"verava9"}, 1)
          .has_value());
}

TEST_F(Win32WineInstall, ARestoreTheServerRefusesEndsInTheFailureExit) {
  const std::string error =
      "There is insufficient free space on disk volume 'c:\\' to create the database. The "
      "database requires 1073741824 additional free bytes, while only 10485760 bytes are "
      "available.";
  standin_.set_faults("fail 3257 16 /RESTORE DATABASE/ " + error + "\n");
  ShownMessage failure;
  HCURSOR after = nullptr;
  win32_operator::Script op(ui_, std::chrono::seconds(60));
  fill_in(op)
      .press_alt(L'i')
      .dismiss_message(&failure)
      .wait_for_window("w_main")
      .call([&] { after = win32_operator::pointer_over(ui_.handle(w_main_)); })
      .press_alt_f4();
  run(op);

  const std::string status = "装载系统模板数据库...    安装失败:" + error;
  EXPECT_EQ(failure.title, "警告");
  EXPECT_EQ(failure.text, "安装新数据库失败。");
  EXPECT_EQ(ui_.text(w_main_, "st_info"), status);
  EXPECT_EQ(after, normal_);
  const std::vector<std::string> lines = log_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{status, error}));
  EXPECT_TRUE(platform_.file_exists("c:\\qm.tmp"));  // the next run removes it
}

}  // namespace
