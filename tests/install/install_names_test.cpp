// Names from the settings file and a typed data folder that are not ordinary identifiers:
// each installs as that one name, and nothing else reaches the server.
#include <fstream>

#include "tests/install/install_fixture.h"

namespace install_tests {
namespace {

class InstallNames : public InstallFixture {
 protected:
  void write_settings(const std::string& dbname, const std::string& logid) {
    std::ofstream(scratch_.path() / "dbinstall.ini")
        << "[database]\ndatabasename=" << dbname << "\nlogid=" << logid << "\n";
  }
};

TEST_F(InstallNames, BlanksQuotesAndBracketsInstallAsTheirOwnNames) {
  write_settings("shop's [main] db", "o'brien]x");
  std::filesystem::create_directories(standin_.root() / "it's data");
  data_folder_ = "c:\\it's data";
  bool result = false;
  open_installer([&](ui::WMain& w) { result = w.wf_installdb(); });
  EXPECT_TRUE(result) << w_main_->text("st_info");
  EXPECT_EQ(databases(), std::vector<std::string>{"shop's [main] db"});
  EXPECT_TRUE(file_on_drive("it's data/shop's [main] db_Data.MDF"));
  EXPECT_TRUE(file_on_drive("it's data/shop's [main] db_Log.LDF"));
  EXPECT_EQ(sa_->rows("select name, dbname, sysadmin from master.dbo.syslogins where name = "
                      "N'o''brien]x'"),
            std::vector<std::string>{"o'brien]x|shop's [main] db|1"});
  EXPECT_EQ(sa_->rows("select sys_var_name from [shop's [main]] db].dbo.t_sys_system where "
                      "sys_var_id = 'Is_Distributed'"),
            std::vector<std::string>{"单店"});

  // A second run finds it, removes it with its login, and installs it again.
  ui_ = rt::HeadlessUi();
  open_installer([&](ui::WMain& w) {
    expect_check_code({""});
    result = w.wf_installdb();
  });
  EXPECT_TRUE(result) << w_main_->text("st_info");
  EXPECT_EQ(databases(), std::vector<std::string>{"shop's [main] db"});
}

TEST_F(InstallNames, AnInjectionAttemptIsOnlyAName) {
  write_settings("x; DROP DATABASE master; --", "verava9");
  bool result = false;
  open_installer([&](ui::WMain& w) { result = w.wf_installdb(); });
  EXPECT_TRUE(result) << w_main_->text("st_info");
  EXPECT_EQ(databases(), std::vector<std::string>{"x; DROP DATABASE master; --"});
  EXPECT_EQ(sa_->rows("select name from master.dbo.sysdatabases where name = 'master'"),
            std::vector<std::string>{"master"});
}

// A name the server would refuse stops before anything is sent: the logins are not created
// before CREATE DATABASE fails on it.
TEST_F(InstallNames, ANameTheServerWouldRejectIsRefusedFirst) {
  write_settings(std::string(200, 'n'), "pos");
  bool result = true;
  open_installer([&](ui::WMain& w) { result = w.wf_installdb(); });
  EXPECT_FALSE(result);
  EXPECT_TRUE(databases().empty());
  EXPECT_TRUE(sa_->rows("select name from master.dbo.syslogins where name = 'pos'").empty());
  ASSERT_EQ(message_texts().size(), 1u);
  EXPECT_EQ(message_texts()[0].rfind("警告|数据库名称太长：最多123个字符", 0), 0u)
      << message_texts()[0];
}

}  // namespace
}  // namespace install_tests
