// Installations that stop: the operator's refusals, an old database in use, and every
// server-side failure ending in the one failure exit.
#include <fstream>

#include "tests/install/install_fixture.h"

namespace install_tests {
namespace {

class InstallOverExisting : public InstallFixture {
 protected:
  // A first, successful installation leaves the database that the next one finds.
  void SetUp() override {
    open_installer([&](ui::WMain& w) { ASSERT_TRUE(w.wf_installdb()); });
    // The installer is started again: a new window, a new log.
    ui_ = rt::HeadlessUi();
  }
};

const std::vector<std::string> kUpToCheck = {"开始安装系统数据库...", "正在连接数据库服务器...",
                                             "连接数据库成功", "正在复制模板数据库文件...",
                                             "检测旧数据库及相关信息..."};

TEST_F(InstallOverExisting, WrongCodeThenTheRightOneInstalls) {
  bool result = false;
  open_installer([&](ui::WMain& w) {
    expect_check_code({"0000", "abc", ""});
    result = w.wf_installdb();
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(message_texts(), (std::vector<std::string>{"|校验码输入不正确，请重新输入",
                                                       "|校验码输入不正确，请重新输入",
                                                       "KorvaneV10|安装新数据库成功！"}));
}

TEST_F(InstallOverExisting, CancelEndsSilentlyAndKeepsTheOldDatabase) {
  bool result = true;
  open_installer([&](ui::WMain& w) {
    expect_check_code({"1"}, /*cancel=*/true);
    result = w.wf_installdb();
  });
  EXPECT_FALSE(result);
  EXPECT_EQ(log_lines(*w_main_), kUpToCheck);
  EXPECT_EQ(w_main_->text("st_info"), "检测旧数据库及相关信息...");
  EXPECT_EQ(message_texts(), std::vector<std::string>{"|校验码输入不正确，请重新输入"});
  EXPECT_FALSE(globals_.sqlca->connected());
  EXPECT_EQ(ui_.pointer(), rt::Pointer::Normal);
  EXPECT_EQ(databases(), std::vector<std::string>{"verava9"});
  EXPECT_FALSE(file_on_drive("qm.tmp"));
}

TEST_F(InstallOverExisting, InUseUnderTheApplicationLoginIsRefusedAndNothingRemoved) {
  ServerProbe user(standin_.port(), "verava9", "wnqzpte");
  user.run("use verava9");
  bool result = true;
  open_installer([&](ui::WMain& w) {
    expect_check_code({""});
    result = w.wf_installdb();
  });
  EXPECT_FALSE(result);
  auto expected = kUpToCheck;
  expected.insert(expected.end(),
                  {"检测旧数据库是否正在使用中...", "旧数据库正在被使用，不能安装新数据库。"});
  EXPECT_EQ(log_lines(*w_main_), expected);
  EXPECT_EQ(message_texts(),
            std::vector<std::string>{
                "警告|旧数据库正在被使用，请让所有用户退出应用系统，然后继续此操作。"});
  EXPECT_EQ(databases(), std::vector<std::string>{"verava9"});
  EXPECT_FALSE(globals_.sqlca->connected());
  EXPECT_FALSE(file_on_drive("qm.tmp"));
}

TEST_F(InstallOverExisting, InUseUnderAnotherLoginFailsTheDropWithTheServersError) {
  ServerProbe other(standin_.port(), "sa", standin_.sa_password());
  other.run("use verava9");
  bool result = true;
  open_installer([&](ui::WMain& w) {
    expect_check_code({""});
    result = w.wf_installdb();
  });
  EXPECT_FALSE(result);
  const std::string error = "Cannot drop database \"verava9\" because it is currently in use.";
  const std::string status = "删除旧数据库及相关信息失败！" + error + "    安装失败:" + error;
  EXPECT_EQ(w_main_->text("st_info"), status);
  auto expected = kUpToCheck;
  expected.insert(expected.end(),
                  {"检测旧数据库是否正在使用中...", "旧数据库已备份到：c:\\data\\verava9_TIME.bak",
                   "删除旧数据库及相关信息...", status, error});
  EXPECT_EQ(without_backup_time(log_lines(*w_main_)), expected);
  EXPECT_EQ(message_texts(), std::vector<std::string>{"警告|安装新数据库失败。"});
  EXPECT_EQ(databases(), std::vector<std::string>{"verava9"});
}

// The old database is already gone when the login's removal fails; it is put back from its
// copy afterwards (see install_put_back_test.cpp).
TEST_F(InstallOverExisting, DropLoginFailureComesAfterTheDatabaseIsGone) {
  standin_.set_faults(
      "fail 15007 16 /sp_droplogin/ 'verava9' is not a valid login or you do not have "
      "permission.\n");
  bool result = true;
  std::string status_at_failure;
  open_installer([&](ui::WMain& w) {
    expect_check_code({""});
    ui_.on_message([&](const rt::HeadlessUi::ShownMessage& m) {
      if (m.text == "安装新数据库失败。") status_at_failure = w.text("st_info");
    });
    result = w.wf_installdb();
  });
  EXPECT_FALSE(result);
  const std::string error = "'verava9' is not a valid login or you do not have permission.";
  EXPECT_EQ(status_at_failure, "删除旧数据库及相关信息失败！" + error + "    安装失败:" + error);
  EXPECT_EQ(databases(), std::vector<std::string>{"verava9"});
}

class InstallFailure : public InstallFixture {
 protected:
  bool install() {
    bool result = true;
    open_installer([&](ui::WMain& w) {
      ui_.on_message([&](const rt::HeadlessUi::ShownMessage& m) {
        // The failure box is shown while the busy pointer is still set.
        if (m.text == "安装新数据库失败。") {
          EXPECT_EQ(m.pointer, rt::Pointer::Busy);
        }
      });
      result = w.wf_installdb();
    });
    EXPECT_EQ(ui_.pointer(), rt::Pointer::Normal);
    EXPECT_FALSE(globals_.sqlca->connected());
    return result;
  }
  // The failure exit's three marks: the status line, its log line and the error's own line.
  void expect_failure_exit(const std::string& status_before, const std::string& error) {
    const std::string status = status_before + "    安装失败:" + error;
    EXPECT_EQ(w_main_->text("st_info"), status);
    auto lines = log_lines(*w_main_);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], status);
    EXPECT_EQ(lines.back(), error);
    ASSERT_FALSE(ui_.messages().empty());
    EXPECT_EQ(ui_.messages().back().title, "警告");
    EXPECT_EQ(ui_.messages().back().text, "安装新数据库失败。");
  }
};

TEST_F(InstallFailure, MissingTemplateIsANoticeAndNothingElse) {
  template_ = standin_.root() / "templates" / "absent.dat";
  EXPECT_FALSE(install());
  EXPECT_EQ(message_texts(), std::vector<std::string>{"提示|请选择数据库文件"});
  EXPECT_EQ(w_main_->text("mle_1"), "none");
  EXPECT_TRUE(databases().empty());
}

TEST_F(InstallFailure, RoleFailureEndsInTheFailureExit) {
  standin_.set_faults(
      "fail 15247 16 /sp_addsrvrolemember N'/ User does not have permission to perform this "
      "action.\n");
  EXPECT_FALSE(install());
  expect_failure_exit("开始创建新数据库...",
                      "User does not have permission to perform this action.");
}

TEST_F(InstallFailure, RefusedReconnectionShowsBothMessages) {
  // The application login exists with another password, so it cannot log in.
  sa_->run("exec sp_addlogin 'verava9', 'another'");
  EXPECT_FALSE(install());
  ASSERT_EQ(message_texts(),
            (std::vector<std::string>{"KorvaneV10|不能连接到数据库。", "警告|安装新数据库失败。"}));
  EXPECT_EQ(w_main_->text("st_info").rfind("开始创建新数据库...    安装失败:", 0), 0u);
}

// The folder check refuses a missing folder before anything is created (see
// install_checks_test.cpp); a server that cannot answer it meets the folder at CREATE.
TEST_F(InstallFailure, CreateDatabaseInAMissingFolder) {
  data_folder_ = "c:\\nowhere";
  standin_.set_faults(
      "fail 2812 16 /xp_fileexist/ Could not find stored procedure 'master.dbo.xp_fileexist'.\n");
  EXPECT_FALSE(install());
  expect_failure_exit(
      "开始创建新数据库...",
      "Directory lookup for the file \"c:\\nowhere\\verava9_Data.MDF\" failed with the "
      "operating system error 3(The system cannot find the path specified.). CREATE DATABASE "
      "failed. Some file names listed could not be created. Check related errors.");
  EXPECT_TRUE(databases().empty());
}

// The copy comes before the checks, so a copy that fails has changed nothing on the server.
TEST_F(InstallFailure, CopyFailureShowsTheSystemsReason) {
  // A directory where the temporary copy goes cannot be replaced by a file.
  std::filesystem::create_directories(standin_.root() / "qm.tmp" / "blocker");
  EXPECT_FALSE(install());
  ASSERT_EQ(ui_.messages().size(), 1u);
  EXPECT_EQ(ui_.messages()[0].title, "警告");
  EXPECT_EQ(ui_.messages()[0].text.rfind("不能写文件到磁盘。", 0), 0u);
  const std::string start = "不能把模板数据库文件复制到c:\\qm.tmp：";
  std::string status = w_main_->text("st_info");
  EXPECT_EQ(status.rfind(start, 0), 0u) << status;
  EXPECT_GT(status.size(), start.size()) << "no reason shown";
  EXPECT_TRUE(databases().empty());
}

// The template checks refuse such templates (see install_checks_test.cpp); a server that
// cannot answer them meets the template at the restore, as it always did.
constexpr const char* kUnansweredTemplateCheck =
    "fail 50000 16 /RESTORE HEADERONLY/ The listing is not answered.\n";

TEST_F(InstallFailure, TemplateThatIsNotABackupLeavesTheEmptyDatabase) {
  template_ = scratch_.path() / "notes.dat";
  std::ofstream(template_) << "not a backup\n";
  standin_.set_faults(kUnansweredTemplateCheck);
  EXPECT_FALSE(install());
  expect_failure_exit("装载系统模板数据库...",
                      "The media family on device 'c:\\qm.tmp' is incorrectly formed. SQL Server "
                      "cannot process this media family. RESTORE DATABASE is terminating "
                      "abnormally.");
  EXPECT_EQ(databases(), std::vector<std::string>{"verava9"});
  EXPECT_TRUE(file_on_drive("qm.tmp"));  // the next run removes it
}

TEST_F(InstallFailure, TemplateWithOtherLogicalNames) {
  template_ = make_template(
      "other", TemplateOptions{.data_logical = "shop_data", .log_logical = "shop_log"});
  standin_.set_faults(kUnansweredTemplateCheck);
  EXPECT_FALSE(install());
  expect_failure_exit("装载系统模板数据库...",
                      "Logical file 'verava9_log' is not part of database 'verava9'. Use RESTORE "
                      "FILELISTONLY to list the logical file names. Logical file 'verava9_data' "
                      "is not part of database 'verava9'. Use RESTORE FILELISTONLY to list the "
                      "logical file names. RESTORE DATABASE is terminating abnormally.");
  EXPECT_EQ(databases(), std::vector<std::string>{"verava9"});
}

TEST_F(InstallFailure, TemplateWithoutTheSystemTable) {
  template_ = make_template("bare", TemplateOptions{.with_system_table = false});
  EXPECT_FALSE(install());
  expect_failure_exit("装载系统模板数据库...", "Invalid object name 't_sys_system'.");
  auto lines = log_lines(*w_main_);
  EXPECT_EQ(lines[lines.size() - 3], "设置连锁模式");
}

TEST_F(InstallFailure, ConnectionDroppedDuringTheRestoreEndsWithoutHanging) {
  standin_.set_faults("drop /RESTORE DATABASE/\n");
  EXPECT_FALSE(install());
  std::string status = w_main_->text("st_info");
  EXPECT_EQ(status.rfind("装载系统模板数据库...    安装失败:", 0), 0u) << status;
  EXPECT_GT(status.size(), std::string("装载系统模板数据库...    安装失败:").size());
}

}  // namespace
}  // namespace install_tests
