// Over an existing database with rows of its own: what the checks refuse leaves the old
// database and its login as they were; an installation that goes ahead leaves a copy of
// the old database that the server restores; the restore's percentage is shown.
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "install/texts.h"
#include "tests/install/install_fixture.h"

namespace install_tests {
namespace {

class StandinInstallChecks : public InstallFixture {
 protected:
  void SetUp() override { install_a_store_with_its_own_row(); }

  bool install() {
    bool result = true;
    open_installer([&](ui::WMain& w) {
      if (server_) ui_.type(w, "sle_sqlserver", *server_);
      if (administrator_) {
        ui_.type(w, "sle_sa", administrator_->first);
        ui_.type(w, "sle_password", administrator_->second);
      }
      expect_check_code({""});
      result = w.wf_installdb();
    });
    return result;
  }

  // The refusal as the operator saw it, and the server as it was before.
  // `boxes_before`: the boxes the operator answered before the refusal's.
  void expect_refused(const std::string& reason, const std::string& told, ServerProbe* sa = nullptr,
                      std::size_t boxes_before = 0) {
    ServerProbe& server = sa != nullptr ? *sa : *sa_;
    ASSERT_EQ(ui_.messages().size(), boxes_before + 1);
    const auto& box = ui_.messages().back();
    EXPECT_EQ(box.title, "警告");
    EXPECT_NE(box.text.find(told), std::string::npos) << box.text;
    EXPECT_EQ(w_main_->text("st_info"), reason);
    EXPECT_EQ(log_lines(*w_main_).back(), reason);
    EXPECT_EQ(ui_.pointer(), rt::Pointer::Normal);
    EXPECT_FALSE(globals_.sqlca->connected());
    EXPECT_EQ(old_row(server), std::vector<std::string>{kOldRow});
    EXPECT_EQ(server.rows("select name from master.dbo.syslogins where name = 'verava9'"),
              std::vector<std::string>{"verava9"});
    EXPECT_TRUE(backup_files().empty());
    EXPECT_FALSE(file_on_drive("qm.tmp"));
  }

  std::optional<std::string> server_;  // another server than the fixture's
  // Another administrator login than sa, and its password.
  std::optional<std::pair<std::string, std::string>> administrator_;
};

TEST_F(StandinInstallChecks, ATemplateThatIsNotABackupIsRefused) {
  template_ = standin_.root() / "templates" / "notes.dat";
  std::ofstream(template_) << "not a backup\n";
  EXPECT_FALSE(install());
  expect_refused(
      "模板数据库文件不是这台服务器能读取的SQL Server数据库备份：c:\\templates\\notes.dat",
      "请选择正确的模板数据库文件");
  EXPECT_EQ(databases(), std::vector<std::string>{"verava9"});
}

TEST_F(StandinInstallChecks, ATemplateWithOtherLogicalNamesIsRefused) {
  template_ = make_template(
      "other", TemplateOptions{.data_logical = "shop_data", .log_logical = "verava9_log"});
  EXPECT_FALSE(install());
  expect_refused("模板数据库文件中缺少逻辑文件：verava9_data", "shop_data、verava9_log");
  EXPECT_EQ(databases(), std::vector<std::string>{"verava9"});
}

TEST_F(StandinInstallChecks, AMissingDataFolderIsRefused) {
  data_folder_ = "c:\\nowhere";
  EXPECT_FALSE(install());
  expect_refused("数据文件夹在数据库服务器上不存在：c:\\nowhere", "建立这个文件夹");
  EXPECT_EQ(databases(), std::vector<std::string>{"verava9"});
}

TEST_F(StandinInstallChecks, AServerForWindowsLoginsOnlyIsRefused) {
  // The same server, started again in Windows Authentication mode; its administrator gets in
  // with its Windows account (over NTLM), the application's SQL login would not.
  standin_.stop();
  testsupport::StandinProcess windows_only(
      standin_.sa_password(), standin_.root(),
      {"--windows-auth-only", "--windows-login", "POS\\admin:Adm1n-pw"});
  server_ = windows_only.server();
  administrator_ = {"POS\\admin", "Adm1n-pw"};
  ui_.answer_yes_no(false);
  EXPECT_FALSE(install());
  // The operator was asked whether to switch the server, and said no.
  ASSERT_FALSE(ui_.messages().empty());
  EXPECT_EQ(ui_.messages()[0].text, install::texts::kEnableMixedModeQuestion);
  ServerProbe admin(windows_only.port(), "POS\\admin", "Adm1n-pw");
  expect_refused("数据库服务器只允许Windows身份验证，应用程序的SQL Server登录将无法连接。",
                 "混合模式", &admin, 1);
  EXPECT_EQ(admin.rows("select name from master.dbo.sysdatabases where dbid > 4"),
            std::vector<std::string>{"verava9"});
}

TEST_F(StandinInstallChecks, AnApplicationLoginThatOwnsAnotherDatabaseIsRefused) {
  ServerProbe application(standin_.port(), "verava9", "wnqzpte");
  application.run("create database shop2");  // its creator owns it
  EXPECT_FALSE(install());
  expect_refused("应用程序登录verava9还拥有其他数据库：shop2", "shop2");
  EXPECT_EQ(databases(), (std::vector<std::string>{"shop2", "verava9"}));
}

// Logged in elsewhere, the application login could not be dropped after the database.
TEST_F(StandinInstallChecks, AnApplicationLoginLoggedInToAnotherDatabaseIsRefused) {
  auto application = std::make_unique<ServerProbe>(standin_.port(), "verava9", "wnqzpte");
  application->run("use master");
  EXPECT_FALSE(install());
  expect_refused("应用程序登录verava9正在被使用，连接数：1", "正在被其他程序使用（1个连接");

  // Once it has gone, the installation goes ahead.
  application.reset();
  const std::string sessions =
      "select count(*) from master.dbo.sysprocesses where loginame = 'verava9'";
  for (int i = 0; i < 500 && sa_->rows(sessions) != std::vector<std::string>{"0"}; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ui_ = rt::HeadlessUi();
  EXPECT_TRUE(install()) << w_main_->text("st_info");
}

// The checks read the template's copy, which the server can open wherever the template lies.
TEST_F(StandinInstallChecks, ATemplateTheServerCannotReachIsCheckedThroughItsCopy) {
  template_text_ = template_.string();  // a path of this machine only, no drive
  EXPECT_TRUE(install()) << w_main_->text("st_info");
  for (const std::string& line : log_lines(*w_main_))
    EXPECT_EQ(line.find("已跳过"), std::string::npos) << line;
  EXPECT_TRUE(old_row(*sa_).empty());
}

// A server on another machine, or a service that may not read the copy: the restore could
// not read it either.
TEST_F(StandinInstallChecks, ACopyTheServerCannotOpenIsRefused) {
  const std::string error =
      "Cannot open backup device 'c:\\qm.tmp'. Operating system error 5(Access is denied.).";
  standin_.set_faults("fail 3201 16 /RESTORE HEADERONLY/ " + error + "\n");
  EXPECT_FALSE(install());
  expect_refused("数据库服务器不能打开模板数据库文件的副本：" + error, "另一台机器");
}

// The administrator's rights: a login that is not sysadmin would see only its own session
// and fail at the drop; the application's own login cannot drop itself.
TEST_F(StandinInstallChecks, AnAdministratorWhoIsNotSysadminIsRefused) {
  sa_->run("CREATE LOGIN clerk WITH PASSWORD = N'Clerk-pw1', CHECK_POLICY = OFF");
  administrator_ = {"clerk", "Clerk-pw1"};
  EXPECT_FALSE(install());
  expect_refused("管理员登录不是sysadmin角色的成员：clerk", "sysadmin");
}

TEST_F(StandinInstallChecks, TheApplicationLoginAsAdministratorIsRefused) {
  administrator_ = {"verava9", "wnqzpte"};
  EXPECT_FALSE(install());
  expect_refused("管理员登录就是应用程序登录：verava9", "另一个sysadmin登录");
}

TEST_F(StandinInstallChecks, AnOverwriteLeavesACopyThatRestoresTheOldDatabase) {
  EXPECT_TRUE(install()) << w_main_->text("st_info");
  EXPECT_TRUE(old_row(*sa_).empty()) << "the new database replaced the old one";
  const auto files = backup_files();
  ASSERT_EQ(files.size(), 1u);
  const std::string path = "c:\\data\\" + files[0];
  const auto lines = log_lines(*w_main_);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "旧数据库已备份到：" + path), lines.end());
  // The template copy's and the restore's percentages reached the window, and went again at
  // their ends.
  std::vector<std::pair<std::string, int>> expected = {
      {"st_info", 0}, {"st_info", 100}, {"st_info", -1}, {"st_info", 0}};
  for (int percent = 10; percent <= 100; percent += 10) expected.push_back({"st_info", percent});
  expected.push_back({"st_info", -1});
  EXPECT_EQ(ui_.progress_shown(), expected);

  sa_->run("restore database verava9 from disk = N'" + path + "' with replace");
  EXPECT_EQ(old_row(*sa_), std::vector<std::string>{kOldRow});
}

TEST_F(StandinInstallChecks, AFailedCopyStopsBeforeTheDrop) {
  standin_.set_faults(
      "fail 3201 16 /^BACKUP DATABASE/ Cannot open backup device 'c:\\data\\x.bak'. Operating "
      "system error 112(There is not enough space on the disk.).\n");
  EXPECT_FALSE(install());
  const std::string error =
      "Cannot open backup device 'c:\\data\\x.bak'. Operating system error 112(There is not "
      "enough space on the disk.).";
  expect_refused("备份旧数据库失败：" + error, error);
  EXPECT_EQ(databases(), std::vector<std::string>{"verava9"});
}

TEST_F(StandinInstallChecks, BackupoldZeroMakesNoCopy) {
  std::ofstream(scratch_.path() / "dbinstall.ini") << "[database]\nbackupold=0\n";
  standin_.set_faults("fail 50000 16 /BACKUP/ No BACKUP was expected.\n");
  EXPECT_TRUE(install()) << w_main_->text("st_info");
  EXPECT_TRUE(backup_files().empty());
  for (const std::string& line : log_lines(*w_main_))
    EXPECT_EQ(line.rfind("旧数据库已备份到", 0), std::string::npos);
}

}  // namespace
}  // namespace install_tests
