// A late failure through dbinstall: the exit status stays the failure exit's, and the report
// says whether the old database was put back, and from which copy.
#include "install/texts.h"
#include "tests/cli/cli_fixture.h"

namespace cli_tests {
namespace {

class DbinstallPutBack : public CliFixture {
 protected:
  using CliFixture::CliFixture;
  void SetUp() override {
    install_once();
    sa_->run(
        "insert into verava9.dbo.t_sys_system (sys_var_id, sys_var_name, sys_var_value, "
        "sys_ver_flag, sys_inited) values ('OldShop', N'旧店', '7', '', '1')");
  }
  std::vector<std::string> old_row() {
    return sa_->rows(
        "select sys_var_value from verava9.dbo.t_sys_system where sys_var_id = "
        "'OldShop'");
  }
};

const char* kInsertFails = "fail 208 16 /^insert into t_sys_system/ Invalid object name 'x'.\n";

TEST_F(DbinstallPutBack, TheReportSaysTheOldDatabaseIsBack) {
  standin_.set_faults(kInsertFails);
  ProcessResult run = dbinstall(install_arguments({"--replace-existing", "--json"}));
  EXPECT_EQ(run.exit_code, 7) << run.err;
  nlohmann::json report = report_of(run);
  EXPECT_EQ(report["outcome"], "installation-failed");
  EXPECT_EQ(report["failed_step"], "装载系统模板数据库...");
  EXPECT_EQ(report["server_error"], "Invalid object name 'x'.");
  EXPECT_EQ(report["restored_old_database"], true);
  ASSERT_TRUE(report["backup"].is_string());
  EXPECT_EQ(report["old_database_copy"], report["backup"]);
  ASSERT_EQ(report["messages"].size(), 2u);
  EXPECT_EQ(report["messages"][0]["text"], "安装新数据库失败。");
  EXPECT_EQ(report["messages"][1]["title"], "警告");
  EXPECT_EQ(old_row(), std::vector<std::string>{"7"});
  // The put back's restore reports its percentage as the template's does.
  EXPECT_NE(run.err.find("正在从备份恢复旧数据库：" + report["backup"].get<std::string>() + " 50%"),
            std::string::npos)
      << run.err;
}

TEST_F(DbinstallPutBack, TheReportSaysWhereTheOldDataIsWhenItCouldNotBePutBack) {
  standin_.set_faults(std::string(kInsertFails) +
                      "fail 3101 16 /RESTORE DATABASE.*\\.bak/ Exclusive access could not be "
                      "obtained because the database is in use.\n");
  ProcessResult run = dbinstall(install_arguments({"--replace-existing"}));
  EXPECT_EQ(run.exit_code, 7);
  // The last log line before the one naming the support log names the copy, a file on the
  // server's disk.
  std::vector<std::string> out = lines_of(run.out);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out.back().rfind(install::texts::kSupportLogLine, 0), 0u) << out.back();
  out.pop_back();
  const std::string prefix = "旧数据库没有恢复，它的数据在备份：c:\\data\\";
  ASSERT_EQ(out.back().rfind(prefix, 0), 0u) << out.back();
  const std::string name = out.back().substr(prefix.size());
  EXPECT_TRUE(name.ends_with(".bak")) << name;
  EXPECT_TRUE(file_on_drive("data/" + name)) << name;
  const std::string copy = "c:\\data\\" + name;
  EXPECT_NE(run.err.find("dbinstall: installation-failed (exit status 7) at "
                         "\"装载系统模板数据库...\"; the old database was NOT put back, its data "
                         "is in " +
                         copy),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Exclusive access could not be obtained"), std::string::npos);

  standin_.set_faults(kInsertFails +
                      std::string("fail 3101 16 /RESTORE DATABASE.*\\.bak/ in use.\n"));
  ProcessResult json = dbinstall(install_arguments({"--replace-existing", "--json"}));
  nlohmann::json report = report_of(json);
  EXPECT_EQ(report["restored_old_database"], false);
  EXPECT_TRUE(report["old_database_copy"].is_string());
}

TEST_F(DbinstallPutBack, NothingToPutBackIsNull) {
  standin_.set_faults(kInsertFails);
  sa_->run("drop database verava9");
  ProcessResult run = dbinstall(install_arguments({"--json"}));
  EXPECT_EQ(run.exit_code, 7);
  EXPECT_TRUE(report_of(run)["restored_old_database"].is_null());
  EXPECT_TRUE(report_of(run)["old_database_copy"].is_null());
}

// Where a domain's password policy holds, the put-back makes the application login again
// outside the policy, as the installation does: the old database is back and usable.
class DbinstallPutBackUnderAPasswordPolicy : public DbinstallPutBack {
 protected:
  DbinstallPutBackUnderAPasswordPolicy()
      : DbinstallPutBack("Sa-Passw0rd!", {"--password-policy"}) {}
};

TEST_F(DbinstallPutBackUnderAPasswordPolicy, TheApplicationLoginLogsInToTheOldDatabase) {
  standin_.set_faults(kInsertFails);
  ProcessResult run = dbinstall(install_arguments({"--replace-existing", "--json"}));
  EXPECT_EQ(run.exit_code, 7) << run.err;
  EXPECT_EQ(report_of(run)["restored_old_database"], true) << run.out;
  EXPECT_EQ(old_row(), std::vector<std::string>{"7"});
  install_tests::ServerProbe application(standin_.port(), "verava9", "wnqzpte");
  EXPECT_TRUE(application.connected());
}

}  // namespace
}  // namespace cli_tests
