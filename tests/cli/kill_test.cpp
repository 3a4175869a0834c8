// dbinstall killed (SIGKILL) while the server holds each statement of an overwrite in turn:
// afterwards the old database is there, or else its copy is on the disk with the old data in
// it; and a second run completes, naming the copy in its log when the old database was gone.
#include <chrono>
#include <csignal>
#include <thread>

#include "tests/cli/cli_fixture.h"

namespace cli_tests {
namespace {

const std::vector<std::string> kOldSales = {"1|第一笔", "2|第二笔"};

struct KillPoint {
  const char* name;
  std::string faults;  // a delay rule holds the statement the run is killed in
};
void PrintTo(const KillPoint& c, std::ostream* out) { *out << c.name; }

class KilledRun : public CliFixture, public ::testing::WithParamInterface<KillPoint> {
 protected:
  // A store's database with rows of its own, as a first installation and the store left it.
  void SetUp() override {
    install_once();
    add_sales();
  }

  std::filesystem::path held() const { return standin_.root() / ".standin" / "held"; }

  // Run 1, killed while the server holds the kill point's statement; returns once the server
  // has let go of it, which it does when it notices the client has gone.
  void kill_a_run_at_the_kill_point() {
    standin_.set_faults(GetParam().faults);
    ProcessInput input;
    input.kill_when = [&] { return std::filesystem::exists(held()); };
    ProcessResult killed = dbinstall(install_arguments({"--replace-existing"}), input);
    ASSERT_EQ(killed.exit_code, -SIGKILL) << "not held: " << killed.out << killed.err;
    for (int i = 0; i < 500 && std::filesystem::exists(held()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(std::filesystem::exists(held()));
    standin_.set_faults("");
  }

  std::vector<std::string> copies() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(standin_.root() / "data"))
      if (entry.path().extension() == ".bak") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  bool old_database_there() {
    if (sa_->rows("select state_desc from sys.databases where name = 'verava9'") !=
        std::vector<std::string>{"ONLINE"})
      return false;
    if (sa_->rows("select count(*) from verava9.dbo.sysobjects where name = 't_sales'") !=
        std::vector<std::string>{"1"})
      return false;
    return sa_->rows("select id, note from verava9.dbo.t_sales order by id") == kOldSales;
  }
};

TEST_P(KilledRun, LeavesTheOldDatabaseOrItsCopyAndTheNextRunCompletes) {
  ASSERT_NO_FATAL_FAILURE(kill_a_run_at_the_kill_point());

  const bool there = old_database_there();
  const auto made = copies();
  if (!there) {
    ASSERT_EQ(made.size(), 1u) << "the old database is gone and its copy with it";
    EXPECT_EQ(sales_in_copy("c:\\data\\" + made[0]), kOldSales);
  }

  ProcessResult next = dbinstall(install_arguments({"--replace-existing", "--json"}));
  ASSERT_EQ(next.exit_code, 0) << next.err;
  EXPECT_EQ(chain_mode_row(), "Is_Distributed|单店|0||1");
  if (!there) {
    const std::string named = "上次没有完成的安装留下了旧数据库的备份：c:\\data\\" + made[0];
    const nlohmann::json log = report_of(next)["log"];
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const nlohmann::json& line) {
      return line.get<std::string>().rfind(named, 0) == 0;
    })) << next.out;
  }
  // Every copy stays on the disk.
  for (const std::string& name : made) EXPECT_TRUE(file_on_drive("data/" + name)) << name;
}

// Killed at the same point, then the next run fails late: whatever run 1 left in the
// database's place, the store's rows end in the database, or in the copy the report names.
TEST_P(KilledRun, ThenALateFailureLeavesTheRowsInTheDatabaseOrTheNamedCopy) {
  ASSERT_NO_FATAL_FAILURE(kill_a_run_at_the_kill_point());
  standin_.set_faults("fail 208 16 /^insert into t_sys_system/ Invalid object name 'x'.\n");
  ProcessResult failed = dbinstall(install_arguments({"--replace-existing", "--json"}));
  standin_.set_faults("");
  ASSERT_EQ(failed.exit_code, 7) << failed.err;
  const nlohmann::json report = report_of(failed);
  ASSERT_TRUE(report["restored_old_database"].is_boolean()) << failed.out;
  ASSERT_TRUE(report["old_database_copy"].is_string()) << failed.out;
  const std::string copy = report["old_database_copy"];
  const std::string told = report["messages"].back()["text"];
  EXPECT_NE(told.find("\r\n" + copy + "\r\n"), std::string::npos) << told;
  if (report["restored_old_database"] == true) {
    EXPECT_TRUE(old_database_there()) << told;
  } else {
    const std::string folder = "c:\\data\\";
    ASSERT_EQ(copy.rfind(folder, 0), 0u) << copy;
    EXPECT_EQ(sales_in_copy(copy), kOldSales) << copy;
  }
}

// The statements of an overwrite, in the order the installer sends them, then two of a put
// back after a late failure.
INSTANTIATE_TEST_SUITE_P(
    EachStatement, KilledRun,
    ::testing::Values(
        KillPoint{"ServerRelease", "delay 30000 /ProductVersion/\n"},
        KillPoint{"AdministratorCheck", "delay 30000 /is_srvrolemember\\('sysadmin'\\)\\)/\n"},
        KillPoint{"TemplateCheck", "delay 30000 /RESTORE FILELISTONLY/\n"},
        KillPoint{"TemplateVerified", "delay 30000 /RESTORE VERIFYONLY/\n"},
        KillPoint{"FolderCheck", "delay 30000 /xp_fileexist/\n"},
        KillPoint{"RoomCheck", "delay 30000 /xp_fixeddrives/\n"},
        KillPoint{"LoginsCheck", "delay 30000 /IsIntegratedSecurityOnly/\n"},
        KillPoint{"Existence", "delay 30000 /sysdatabases where name =/\n"},
        KillPoint{"LoginExists", "delay 30000 /syslogins where name/\n"},
        KillPoint{"LoginOwnsNothingElse", "delay 30000 /suser_sid/\n"},
        KillPoint{"LoginNotLoggedIn", "delay 30000 /sysprocesses.*name <>/\n"},
        KillPoint{"InUse", "delay 30000 /sysprocesses.*name =/\n"},
        KillPoint{"Copy", "delay 30000 /^BACKUP DATABASE/\n"},
        KillPoint{"Drop", "delay 30000 /^Drop DATABASE/\n"},
        KillPoint{"DropLogin", "delay 30000 /sp_droplogin/\n"},
        KillPoint{"AddLogin", "delay 30000 /^CREATE LOGIN/\n"},
        KillPoint{"Role", "delay 30000 /sp_addsrvrolemember N'/\n"},
        KillPoint{"FixedLoginRole", "delay 30000 /sp_addsrvrolemember 'verava9'/\n"},
        KillPoint{"LoginsAsked", "delay 30000 /is_srvrolemember\\('sysadmin', /\n"},
        KillPoint{"CreateDatabase", "delay 30000 /^CREATE DATABASE/\n"},
        KillPoint{"TemplateRestore", "delay 30000 /RESTORE DATABASE.*qm\\.tmp/\n"},
        KillPoint{"DefaultDatabase", "delay 30000 /sp_defaultdb/\n"},
        KillPoint{"Use", "delay 30000 /^use /\n"},
        KillPoint{"ChainModeDelete", "delay 30000 /^Delete from t_sys_system/\n"},
        KillPoint{"ChainModeInsert", "delay 30000 /^insert into t_sys_system/\n"},
        KillPoint{"PutBackRestore",
                  "fail 208 16 /^insert into t_sys_system/ Invalid object name 't_sys_system'.\n"
                  "delay 30000 /RESTORE DATABASE.*\\.bak/\n"},
        KillPoint{"PutBackDefaultDatabase",
                  "fail 3201 16 /RESTORE DATABASE.*qm\\.tmp/ Cannot open backup device "
                  "'c:\\qm.tmp'.\n"
                  "delay 30000 /sp_defaultdb/\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// On an empty server, killed while the template's restore runs: the database is left in the
// middle of a restore, which holds nothing; the next run replaces it and completes.
TEST_F(CliFixture, KilledDuringTheRestoreOfAFreshInstallationTheNextRunCompletes) {
  standin_.set_faults("delay 30000 /RESTORE DATABASE.*qm\\.tmp/\n");
  ProcessInput input;
  const auto held = standin_.root() / ".standin" / "held";
  input.kill_when = [&] { return std::filesystem::exists(held); };
  ASSERT_EQ(dbinstall(install_arguments(), input).exit_code, -SIGKILL);
  for (int i = 0; i < 500 && std::filesystem::exists(held); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  standin_.set_faults("");
  EXPECT_EQ(sa_->rows("select state_desc from sys.databases where name = 'verava9'"),
            std::vector<std::string>{"RESTORING"});

  ProcessResult next = dbinstall(install_arguments({"--replace-existing"}));
  ASSERT_EQ(next.exit_code, 0) << next.err;
  EXPECT_NE(next.out.find("它是一次没有完成的还原留下的，其中没有可以保留的数据。"),
            std::string::npos)
      << next.out;
  EXPECT_EQ(chain_mode_row(), "Is_Distributed|单店|0||1");
}

}  // namespace
}  // namespace cli_tests
