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

TEST_F(InstallNames, ANameTheServerRejectsFailsWithTheServersMessage) {
  write_settings(std::string(200, 'n'), "verava9");
  bool result = true;
  open_installer([&](ui::WMain& w) { result = w.wf_installdb(); });
  EXPECT_FALSE(result);
  EXPECT_TRUE(databases().empty());
  EXPECT_NE(w_main_->text("st_info").find("    安装失败:"), std::string::npos);
}

}  // namespace
}  // namespace install_tests
