// --dry-run: the checks run against the server, the statements that would change it are
// printed instead of sent, and the server's files, its catalog, the drive and the registry
// are exactly as they were.
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "install/texts.h"
#include "tests/cli/cli_fixture.h"

namespace cli_tests {
namespace {

// Every file under the stand-in's drives with its contents (the catalog included).
std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[std::filesystem::relative(entry.path(), root).string()] = bytes.str();
  }
  return files;
}

std::vector<std::string> read_lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return lines_of(text.str());
}

const std::string kWouldSend = "would send: ";

class DryRun : public CliFixture {};

TEST_F(DryRun, FreshInstallationChangesNothingAndPrintsWhatTheRealOneSends) {
  const auto before = snapshot(standin_.root());
  ProcessResult dry =
      dbinstall(install_arguments({"--chain-mode", "branch", "--dry-run", "--sql-log", "dry.sql"}));
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_EQ(snapshot(standin_.root()), before);
  EXPECT_FALSE(std::filesystem::exists(registry_file_));
  EXPECT_TRUE(databases().empty());
  EXPECT_NE(dry.err.find("dry run: nothing was changed"), std::string::npos);
  // It says what it would do, never that it did it: no success, no restore's percentage.
  for (const std::string& output : {dry.out, dry.err}) {
    EXPECT_EQ(output.find("成功"), std::string::npos) << output;
    EXPECT_EQ(output.find("%\n"), std::string::npos) << output;
  }
  EXPECT_NE(dry.out.find(std::string(install::texts::kDryRunComplete) + "\n"), std::string::npos);

  ProcessResult real =
      dbinstall(install_arguments({"--chain-mode", "branch", "--sql-log", "real.sql"}));
  ASSERT_EQ(real.exit_code, 0) << real.err;

  // What the dry run sent went through; the rest it printed. Together, in the real run's
  // order, they are what the real run sent.
  std::vector<std::string> sent = read_lines("dry.sql");
  std::vector<std::string> printed;
  for (const std::string& line : lines_of(dry.out))
    if (line.rfind(kWouldSend, 0) == 0) printed.push_back(line.substr(kWouldSend.size()));
  std::vector<std::string> real_sent, real_changes;
  for (std::string line : read_lines("real.sql")) {
    if (line.rfind("connect ", 0) == 0 || line.rfind("-- failed: ", 0) == 0) continue;
    // The real run's checks read the template's copy, the dry run's the template.
    if (line.rfind("RESTORE ", 0) == 0 && line.rfind("RESTORE DATABASE", 0) != 0)
      line = std::regex_replace(line, std::regex("c:\\\\qm\\.tmp"), "c:\\templates\\verava9.dat");
    (std::find(sent.begin(), sent.end(), line) != sent.end() ? real_sent : real_changes)
        .push_back(line);
  }
  EXPECT_EQ(sent,
            (std::vector<std::string>{
                "connect sa", "select @@VERSION, convert(nvarchar(128), serverproperty('Edition'))",
                "select convert(nvarchar(128), serverproperty('ProductVersion')), convert(int, "
                "serverproperty('EngineEdition'))",
                "select convert(int, is_srvrolemember('sysadmin'))",
                // A dry run makes no copy: the server reads the template itself.
                "RESTORE HEADERONLY FROM DISK = N'c:\\templates\\verava9.dat'",
                "RESTORE FILELISTONLY FROM DISK = N'c:\\templates\\verava9.dat'",
                "RESTORE VERIFYONLY FROM DISK = N'c:\\templates\\verava9.dat' WITH FILE = 1",
                "exec master.dbo.xp_fileexist N'c:\\data'",
                "select convert(int, size) from master.sys.master_files where database_id = 3 "
                "and file_id = 1",
                "exec master.dbo.xp_fixeddrives",
                "select convert(int, type), physical_name, convert(int, size) from "
                "master.sys.master_files where database_id = db_id(?) -- inputs: 'verava9'",
                "select convert(int, serverproperty('IsIntegratedSecurityOnly'))",
                "select name from master.dbo.sysdatabases where name = ? -- inputs: "
                "'verava9'"}));
  EXPECT_EQ(real_sent, std::vector<std::string>(sent.begin() + 1, sent.end()));
  EXPECT_EQ(printed, real_changes);
  EXPECT_NE(std::find(printed.begin(), printed.end(),
                      "CREATE DATABASE verava9  ON PRIMARY (NAME = N'verava9_Data', FILENAME = "
                      "N'c:\\data\\verava9_Data.MDF' , SIZE = 12, FILEGROWTH = 30%) LOG ON (NAME "
                      "= N'verava9_Log', FILENAME = N'c:\\data\\verava9_Log.LDF' , SIZE = 12, "
                      "FILEGROWTH = 30%)"),
            printed.end());
  const std::vector<std::string> other_actions = {
      "would connect as verava9", "would copy: c:\\templates\\verava9.dat -> c:\\qm.tmp",
      "would write registry: "
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\Client\\ConnectTo\\verava9 = "
      "DBMSSOCN,127.0.0.1,1433"};
  for (const std::string& action : other_actions)
    EXPECT_NE(dry.out.find(action + "\n"), std::string::npos) << action;
}

TEST_F(DryRun, OverAnExistingDatabaseRunsTheInUseCheckAndKeepsTheDatabase) {
  install_once();
  const auto before = snapshot(standin_.root());
  ProcessResult dry = dbinstall(install_arguments({"--replace-existing", "--dry-run", "--json"}));
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_EQ(snapshot(standin_.root()), before);
  nlohmann::json report = report_of(dry);
  EXPECT_EQ(report["dry_run"], true);
  const nlohmann::json& actions = report["dry_run_actions"];
  ASSERT_GE(actions.size(), 7u);
  // The lock a real run would take, only printed: a dry run never holds off a real one.
  EXPECT_EQ(actions[0],
            "would send: DECLARE @r int; EXEC @r = sp_getapplock @Resource = "
            "N'db_install_pos:verava9', @LockMode = 'Exclusive', @LockOwner = 'Session', "
            "@LockTimeout = 0; SELECT @r");
  EXPECT_EQ(actions[1], "would copy: c:\\templates\\verava9.dat -> c:\\qm.tmp");
  // The copy's file, reserved before the BACKUP.
  EXPECT_TRUE(
      std::regex_match(actions[2].get<std::string>(),
                       std::regex("would create: c:\\\\data\\\\verava9_[0-9]{8}_[0-9]{6}\\.bak")))
      << actions[2];
  EXPECT_TRUE(std::regex_match(
      actions[3].get<std::string>(),
      std::regex("would send: BACKUP DATABASE verava9 TO DISK = "
                 "N'c:\\\\data\\\\verava9_[0-9]{8}_[0-9]{6}\\.bak' WITH COPY_ONLY, INIT")))
      << actions[3];
  // The note beside the copy, that no installation has completed since.
  EXPECT_TRUE(std::regex_match(
      actions[4].get<std::string>(),
      std::regex("would write: c:\\\\data\\\\verava9_[0-9]{8}_[0-9]{6}\\.bak\\.pending")))
      << actions[4];
  EXPECT_EQ(actions[5], "would send: Drop DATABASE verava9");
  EXPECT_EQ(actions[6], "would send: dbo.sp_droplogin verava9");
  // The copy was not made, so no line says where it is.
  for (const auto& line : report["log"])
    EXPECT_NE(line.get<std::string>().rfind(install::texts::kOldDatabaseCopiedLine, 0), 0u) << line;
  // The in-use check is one the server answered.
  EXPECT_NE(std::find(report["log"].begin(), report["log"].end(), "检测旧数据库是否正在使用中..."),
            report["log"].end());
  EXPECT_EQ(databases(), std::vector<std::string>{"verava9"});
}

struct DryRunRefusal {
  const char* name;
  bool install_first;
  bool keep_in_use;
  std::vector<std::string> arguments;
  int status;
};

// Test names and failure messages name the case.
void PrintTo(const DryRunRefusal& c, std::ostream* out) { *out << c.name; }

class DryRunRefusals : public CliFixture, public ::testing::WithParamInterface<DryRunRefusal> {};

TEST_P(DryRunRefusals, EndWithTheRealRunsStatus) {
  if (GetParam().install_first) install_once();
  std::unique_ptr<install_tests::ServerProbe> user;
  if (GetParam().keep_in_use) {
    user = std::make_unique<install_tests::ServerProbe>(standin_.port(), "verava9", "wnqzpte");
    user->run("use verava9");
  }
  const auto before = snapshot(standin_.root());
  auto arguments = install_arguments(GetParam().arguments);
  arguments.push_back("--dry-run");
  ProcessResult dry = dbinstall(arguments);
  EXPECT_EQ(dry.exit_code, GetParam().status) << dry.err;
  // Only the lock a real run would have taken (and given back): nothing that changes a thing.
  for (const std::string& line : lines_of(dry.out)) {
    if (line.rfind(kWouldSend, 0) == 0) {
      EXPECT_NE(line.find("applock"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(snapshot(standin_.root()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, DryRunRefusals,
    ::testing::Values(DryRunRefusal{"TemplateMissing", false, false, {"--template", "x.dat"}, 3},
                      DryRunRefusal{"ExistingWithoutReplace", true, false, {}, 5},
                      DryRunRefusal{"InUse", true, true, {"--replace-existing"}, 6}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cli_tests
