// Whole installations as the Windows build makes them, under Wine against the stand-in.
#include <filesystem>
#include <regex>

#include "tests/common/install_log.h"
#include "tests/windows/raw_registry.h"
#include "tests/windows/windows_files.h"
#include "tests/windows/wine_install_fixture.h"

namespace windows_tests {
namespace {

const std::vector<std::string>& kFreshLog = testing_support::kFreshInstallationLog;
const std::wstring kConnectTo = L"SOFTWARE\\Microsoft\\MSSQLServer\\Client\\ConnectTo";

TEST_F(WineInstall, AChineseDatabaseNameFromAGbkSettingsFileInstallsWhole) {
  // databasename=门店库 as Notepad saves it on a Chinese Windows (code page 936).
  write_file(scratch_.path() / "dbinstall.ini",
             "[database]\r\ndatabasename=\xC3\xC5\xB5\xEA\xBF\xE2\r\n");
  bool result = false;
  open_installer([&](ui::WMain& w) {
    EXPECT_EQ(w.is_dbname, "门店库");
    ui_.choose_radio(w, "rb_3");
    result = w.wf_installdb();
  });
  ASSERT_TRUE(result) << w_main_->text("st_info");
  EXPECT_EQ(log_lines(), kFreshLog);
  EXPECT_EQ(message_texts(), std::vector<std::string>{"KorvaneV10|安装新数据库成功！"});
  EXPECT_FALSE(ui_.enabled(*w_main_, "cb_1"));

  EXPECT_TRUE(database_exists("门店库"));
  EXPECT_TRUE(platform_.file_exists("c:\\data\\门店库_Data.MDF"));
  EXPECT_TRUE(platform_.file_exists("c:\\data\\门店库_Log.LDF"));
  EXPECT_FALSE(platform_.file_exists("c:\\qm.tmp"));
  EXPECT_EQ(sa_->first_row("select sys_var_name, sys_var_value from [门店库].dbo.t_sys_system "
                           "where sys_var_id = ?",
                           {"Is_Distributed"}, 2),
            (std::vector<std::string>{"分店/配送中心", "2"}));
  // The client alias, for 64-bit and 32-bit clients alike.
  EXPECT_EQ(raw_read(kView64, kConnectTo, L"verava9"), L"DBMSSOCN,127.0.0.1,1433");
  EXPECT_EQ(raw_read(kView32, kConnectTo, L"verava9"), L"DBMSSOCN,127.0.0.1,1433");
  ServerProbe application(standin_, "verava9", "wnqzpte");
  EXPECT_TRUE(application.connected());
}

TEST_F(WineInstall, OverAnExistingDatabaseAfterTheCheckCode) {
  ASSERT_TRUE(install()) << w_main_->text("st_info");
  bool result = false;
  open_installer([&](ui::WMain& w) {
    expect_check_code();
    result = w.wf_installdb();
  });
  ASSERT_TRUE(result) << w_main_->text("st_info");
  std::vector<std::string> lines = log_lines();
  // The copy of the old database is named after the time it was made.
  ASSERT_GT(lines.size(), 6u);
  const std::regex copy_line("旧数据库已备份到：c:\\\\data\\\\verava9_[0-9]{8}_[0-9]{6}\\.bak");
  EXPECT_TRUE(std::regex_match(lines[6], copy_line)) << lines[6];
  lines.erase(lines.begin() + 6);
  std::vector<std::string> expected = kFreshLog;
  expected.insert(expected.begin() + 5,
                  {"检测旧数据库是否正在使用中...", "删除旧数据库及相关信息..."});
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(message_texts(), std::vector<std::string>{"KorvaneV10|安装新数据库成功！"});
  EXPECT_TRUE(database_exists("verava9"));
}

// The box as ever; the status line and the log with the driver's reason and the usual causes.
TEST_F(WineInstall, AWrongPasswordIsRefusedWithTheBoxAndTheReason) {
  bool result = true;
  open_installer([&](ui::WMain& w) {
    ui_.type(w, "sle_password", "not the password");
    result = w.wf_installdb();
  });
  EXPECT_FALSE(result);
  EXPECT_EQ(message_texts(), std::vector<std::string>{"KorvaneV10|不能连接到数据库。"});
  const std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2),
            (std::vector<std::string>{"开始安装系统数据库...", "正在连接数据库服务器..."}));
  EXPECT_EQ(lines[2].rfind("不能连接到数据库：Login failed for user 'sa'.", 0), 0u) << lines[2];
  EXPECT_EQ(w_main_->text("st_info"), lines[2] + " " + lines[3]);
  EXPECT_EQ(
      lines[3],
      "登录“sa”失败的常见原因：密码不正确；这个登录已被禁用；数据库服务器只允许Windows身份验证"
      "（这时请把管理员登录名留空，使用Windows 身份验证连接）。");
  EXPECT_FALSE(database_exists("verava9"));
}

TEST_F(WineInstall, AFailedRestoreEndsInTheFailureExitAndLeavesTheCopy) {
  standin_.set_faults(
      "fail 3201 16 /RESTORE DATABASE/ Cannot open backup device 'c:\\qm.tmp'. Operating "
      "system error 5(Access is denied.).\n");
  EXPECT_FALSE(install());
  EXPECT_EQ(w_main_->text("st_info"),
            "装载系统模板数据库...    安装失败:Cannot open backup device 'c:\\qm.tmp'. Operating "
            "system error 5(Access is denied.).");
  EXPECT_EQ(message_texts(), std::vector<std::string>{"警告|安装新数据库失败。"});
  EXPECT_TRUE(platform_.file_exists("c:\\qm.tmp"));  // the next run removes it
  EXPECT_TRUE(database_exists("verava9"));
}

// The copy comes before the checks: a copy that fails is refused with nothing changed.
TEST_F(WineInstall, ACopyThatWindowsRefusesShowsItsReason) {
  // A folder where the temporary copy goes cannot be replaced by a file.
  std::filesystem::create_directories("C:\\qm.tmp\\blocker");
  EXPECT_FALSE(install());
  const std::vector<std::string> shown = message_texts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("警告|不能写文件到磁盘。", 0), 0u) << shown[0];
  const std::string status = w_main_->text("st_info");
  EXPECT_EQ(status.rfind("不能把模板数据库文件复制到c:\\qm.tmp：", 0), 0u) << status;
  EXPECT_GT(status.size(), std::string("不能把模板数据库文件复制到c:\\qm.tmp：").size()) << status;
  EXPECT_FALSE(database_exists("verava9"));
  std::filesystem::remove_all("C:\\qm.tmp");
}

}  // namespace
}  // namespace windows_tests
