// Whole installations by dbinstall against the stand-in: what it prints, and what the server,
// the registry and the drive hold afterwards.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "runtime/posix/file_registry.h"
#include "tests/cli/cli_fixture.h"
#include "tests/common/install_log.h"

namespace cli_tests {
namespace {

const std::vector<std::string>& kFreshLog = testing_support::kFreshInstallationLog;
// The lines a run prints through the existence check; a run that stops with database-exists prints
// exactly these and nothing after them.
const std::vector<std::string> kUpToCheck = {"开始安装系统数据库...", "正在连接数据库服务器...",
                                             "连接数据库成功", "正在复制模板数据库文件...",
                                             "检测旧数据库及相关信息..."};

// Builds the log of a replacing run: the five lines up to the check, the three lines of the in-use
// check, the copy and the drop, then the fresh log from its sixth line on. For a fresh log of n
// lines this gives n + 3 lines, and kFreshLog must hold at least five.
std::vector<std::string> over_existing_log() {
  std::vector<std::string> log = kUpToCheck;
  log.insert(log.end(),
             {"检测旧数据库是否正在使用中...", "旧数据库已备份到：c:\\data\\verava9_TIME.bak",
              "删除旧数据库及相关信息..."});
  log.insert(log.end(), kFreshLog.begin() + 5, kFreshLog.end());
  return log;
}

// name is passed to --chain-mode; row is what chain_mode_row() must return afterwards for that
// mode.
struct ChainMode {
  const char* name;
  const char* row;
};

// Test names and failure messages name the case.
void PrintTo(const ChainMode& c, std::ostream* out) { *out << c.name; }

class DbinstallFreshInstall : public CliFixture, public ::testing::WithParamInterface<ChainMode> {};

TEST_P(DbinstallFreshInstall, InstallsPrintsEveryLogLineAndRecordsTheChainMode) {
  ProcessResult result = dbinstall(install_arguments({"--chain-mode", GetParam().name}));
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> progress;
  // log_lines_of moves the percentage lines into progress, so the remaining lines can be compared
  // exactly with kFreshLog.
  EXPECT_EQ(log_lines_of(result.out, &progress), kFreshLog);
  // The template copy's percentage, then the restore's, each from its start to its end.
  ASSERT_FALSE(progress.empty());
  // Only the first and last percentages have fixed places; the two in between are searched for,
  // since the number of steps can vary.
  EXPECT_EQ(progress.front(), "正在复制模板数据库文件... 0%");
  EXPECT_NE(std::find(progress.begin(), progress.end(), "正在复制模板数据库文件... 100%"),
            progress.end());
  EXPECT_NE(std::find(progress.begin(), progress.end(), "装载系统模板数据库... 0%"),
            progress.end());
  EXPECT_EQ(progress.back(), "装载系统模板数据库... 100%");
  // Standard error holds exactly the success message and the status line.
  EXPECT_EQ(lines_of(result.err), (std::vector<std::string>{"KorvaneV10: 安装新数据库成功！",
                                                            "dbinstall: success (exit status 0)"}));

  // The run is kept for support, to its end.
  const std::string support_log = support_log_of(result.out);
  // Support log entries end in CR LF, so the search includes "\r\n" to match a whole entry.
  EXPECT_NE(support_log.find(" entry chain mode=" + std::string(GetParam().name) + "\r\n"),
            std::string::npos)
      << support_log;
  EXPECT_NE(support_log.find(" end outcome=installed\r\n"), std::string::npos) << support_log;

  EXPECT_EQ(databases(), std::vector<std::string>{"verava9"});
  EXPECT_EQ(chain_mode_row(), GetParam().row);
  EXPECT_TRUE(file_on_drive("data/verava9_Data.MDF"));
  // The template's working copy qm.tmp must be gone once the run ends.
  EXPECT_FALSE(file_on_drive("qm.tmp"));
  // The application login must reach the new database.
  install_tests::ServerProbe application(standin_.port(), "verava9", "wnqzpte");
  EXPECT_TRUE(application.connected());
  std::string alias;
  rt::FileRegistry registry(registry_file_);
  EXPECT_TRUE(registry.read(
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\Client\\ConnectTo", "verava9", alias));
  EXPECT_EQ(alias, "DBMSSOCN,127.0.0.1,1433");
}

// The three modes differ only in the label and the number (0, 1, 2) of the Is_Distributed row.
INSTANTIATE_TEST_SUITE_P(Modes, DbinstallFreshInstall,
                         ::testing::Values(ChainMode{"single", "Is_Distributed|单店|0||1"},
                                           ChainMode{"headquarters", "Is_Distributed|总部|1||1"},
                                           ChainMode{"branch",
                                                     "Is_Distributed|分店/配送中心|2||1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each test starts from an installed verava9 with an extra Marker row, so marker() shows whether
// the old data survived.
class OverExisting : public CliFixture {
 protected:
  void SetUp() override {
    // The install must come first, because the insert writes into verava9's own table.
    install_once();
    sa_->run(
        "insert into verava9.dbo.t_sys_system (sys_var_id, sys_var_name, sys_var_value, "
        "sys_ver_flag, sys_inited) values ('Marker', N'旧数据', '1', '', '1')");
  }
  std::vector<std::string> marker() {
    return sa_->rows(
        "select sys_var_name from verava9.dbo.t_sys_system where sys_var_id = "
        "'Marker'");
  }
};

// The run asks for branch, yet the row stays single from install_once, which shows that the
// refused run changed nothing.
TEST_F(OverExisting, WithoutReplaceExistingNothingIsRemoved) {
  ProcessResult result = dbinstall(install_arguments({"--chain-mode", "branch"}));
  EXPECT_EQ(result.exit_code, 5);
  EXPECT_EQ(log_lines_of(result.out), kUpToCheck);
  EXPECT_EQ(lines_of(result.err),
            (std::vector<std::string>{
                "dbinstall: the database verava9 exists; give --replace-existing to replace it "
                "(nothing was removed)",
                "dbinstall: database-exists (exit status 5) at \"检测旧数据库及相关信息...\""}));
  EXPECT_EQ(marker(), std::vector<std::string>{"旧数据"});
  EXPECT_EQ(chain_mode_row(), "Is_Distributed|单店|0||1");
}

// A fresh template holds no Marker, so an empty marker() shows the old database was replaced
// rather than kept.
TEST_F(OverExisting, ReplaceExistingAnswersTheCheckCodeAndInstallsAfresh) {
  ProcessResult result =
      dbinstall(install_arguments({"--chain-mode", "headquarters", "--replace-existing"}));
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(log_lines_of(result.out), over_existing_log());
  // The old database's copy stays beside the data files.
  int copies = 0;
  // Counts the .bak files; exactly one copy of the old database is expected.
  for (const auto& entry : std::filesystem::directory_iterator(standin_.root() / "data"))
    copies += entry.path().extension() == ".bak";
  EXPECT_EQ(copies, 1);
  EXPECT_TRUE(marker().empty());
  EXPECT_EQ(chain_mode_row(), "Is_Distributed|总部|1||1");
}

// The open connection under the application login keeps verava9 in use while dbinstall runs.
TEST_F(OverExisting, InUseUnderTheApplicationLoginIsRefusedEvenWithReplaceExisting) {
  install_tests::ServerProbe user(standin_.port(), "verava9", "wnqzpte");
  user.run("use verava9");
  ProcessResult result = dbinstall(install_arguments({"--replace-existing", "--json"}));
  EXPECT_EQ(result.exit_code, 6);
  nlohmann::json report = report_of(result);
  EXPECT_EQ(report["outcome"], "database-in-use");
  EXPECT_EQ(report["failed_step"], "检测旧数据库是否正在使用中...");
  // The last line before the one naming the support log.
  ASSERT_GE(report["log"].size(), 2u);
  // Uses size() - 2 because the final log line names the support log.
  EXPECT_EQ(report["log"][report["log"].size() - 2], "旧数据库正在被使用，不能安装新数据库。");
  EXPECT_NE(result.err.find("警告: 旧数据库正在被使用，请让所有用户退出应用系统，然后继续此操作。"),
            std::string::npos);
  EXPECT_EQ(marker(), std::vector<std::string>{"旧数据"});
}

TEST_F(CliFixture, OutputThatNobodyReadsDoesNotStopTheInstallation) {
  // close_output closes the program's output, so any writes to it fail, yet the run must still
  // reach exit status 0.
  ProcessResult result = dbinstall(install_arguments(), {.close_output = true});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(databases(), std::vector<std::string>{"verava9"});
  EXPECT_EQ(chain_mode_row(), "Is_Distributed|单店|0||1");
}

// Entries from a configuration section kept in dbinstall.ini itself, the command line over
// it, and the window's defaults for the rest: the database's name from dbinstall.ini, the
// template in the current directory, the data folder from the registry. The password file
// the configuration names (written on Windows, CR LF) wins over the environment.
TEST_F(CliFixture, EntriesComeFromTheCommandLineTheConfigurationAndTheWindowsDefaults) {
  // The ini file sets chain-mode=headquarters, but --chain-mode branch on the command line must
  // win, as the report's chain_mode shows.
  std::ofstream(scratch_.path() / "dbinstall.ini")
      << "[database]\ndatabasename=shop1\n\n[dbinstall]\nserver=" << standin_.server()
      << "\nchain-mode=headquarters\npassword-file=pw.txt\n";
  // The environment holds a wrong password, so a successful run proves the CR LF-terminated
  // password file was used instead.
  std::ofstream(scratch_.path() / "pw.txt") << standin_.sa_password() << "\r\n";
  // The template is found as shop1.dat in the current directory, named after the database.
  std::filesystem::copy_file(template_, scratch_.path() / "shop1.dat");
  // The registry gives SQLDataRoot as C:, and the default data folder becomes C:\data beneath it,
  // as checked below.
  std::ofstream(registry_file_) << "Windows Registry Editor Version 5.00\r\n\r\n"
                                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\Setup]"
                                   "\r\n\"SQLDataRoot\"=\"C:\"\r\n";
  ProcessResult result =
      dbinstall({"--config", "dbinstall.ini", "--chain-mode", "branch", "--json"},
                {.environment = {{"DBINSTALL_ADMIN_PASSWORD", "wrong"}}});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  nlohmann::json report = report_of(result);
  EXPECT_EQ(report["server"], standin_.server());
  EXPECT_EQ(report["database"], "shop1");
  EXPECT_EQ(report["template"], (scratch_.path() / "shop1.dat").string());
  EXPECT_EQ(report["data_folder"], "C:\\data");
  EXPECT_EQ(report["login"], "sa");
  EXPECT_EQ(report["chain_mode"], "branch");
  EXPECT_EQ(databases(), std::vector<std::string>{"shop1"});
  EXPECT_TRUE(file_on_drive("data/shop1_Data.MDF"));
}

}  // namespace
}  // namespace cli_tests
