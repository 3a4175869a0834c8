// How dbinstall reports what the installation did: its exit status and the report's step and
// error for each ending (including those the stand-in cannot bring about), the restore's
// percentage as lines; and which statements a dry run may send.
#include <gtest/gtest.h>

#include "cli/outcome.h"
#include "cli/progress_lines.h"
#include "install/read_only_statement.h"

namespace cli_tests {
namespace {

using cli::ExitCode;

// One row of the table: an installation's ending and what the report must make of it. For
// failed_step and server_error, nullopt means the report carries no value and an empty string
// means it carries an empty one, so the two are checked apart.
struct OutcomeCase {
  const char* name;
  install::Outcome ended;
  ExitCode code;
  std::optional<std::string> failed_step;
  std::optional<std::string> server_error;
};

// Test names and failure messages name the case.
void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }

// Sets only the ending, the step and the server's error, leaving every other field of the outcome
// at its default. Omitted texts are empty strings, so ended(Ending::failed, "装载系统模板数据库...") has
// server_error "", and the table expects that "" to reach the report rather than nullopt.
install::Outcome ended(install::Ending ending, std::string step = "",
                       std::string server_error = "") {
  install::Outcome outcome;
  outcome.ending = ending;
  outcome.step = std::move(step);
  outcome.server_error = std::move(server_error);
  return outcome;
}

// A successful installation that left one registry value unwritten. The table expects
// registry_not_written instead of success, and the warnings must name the value.
install::Outcome installed_without_the_alias() {
  install::Outcome outcome = ended(install::Ending::installed, "安装新数据库成功！");
  outcome.unwritten_registry_values = {"HKLM\\Alias\\verava9"};
  return outcome;
}

// Each OutcomeCase runs through cli::report_outcome once, and the test is named after the case.
class ReportOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(ReportOutcome, GivesTheStatusStepAndError) {
  // The exit code, the failed step and the server error are compared together, so a case that
  // expects nullopt fails if any text is reported.
  cli::Outcome outcome = cli::report_outcome(GetParam().ended);
  EXPECT_EQ(outcome.code, GetParam().code);
  EXPECT_EQ(outcome.failed_step, GetParam().failed_step);
  EXPECT_EQ(outcome.server_error, GetParam().server_error);
}

using install::Ending;

// Two endings report no failed step even when a step is set: installed keeps "安装新数据库成功！" out of
// failed_step, and template_missing has none. Refused, cancelled, in_use and failed pass their
// step through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Endings, ReportOutcome,
    ::testing::Values(
        OutcomeCase{"Installed", ended(Ending::installed, "安装新数据库成功！"), ExitCode::success,
                    std::nullopt, std::nullopt},
        OutcomeCase{"InstalledWithoutTheAlias", installed_without_the_alias(),
                    ExitCode::registry_not_written, std::nullopt, std::nullopt},
        OutcomeCase{"TemplateMissingBeforeAnyStep", ended(Ending::template_missing),
                    ExitCode::template_missing, std::nullopt, std::nullopt},
        OutcomeCase{"RefusedByACheckWithoutAServerError",
                    ended(Ending::refused, "数据文件夹在数据库服务器上不存在：c:\\x"),
                    ExitCode::refused_by_check, "数据文件夹在数据库服务器上不存在：c:\\x",
                    std::nullopt},
        OutcomeCase{"CancelledIsAnExistingDatabase",
                    ended(Ending::cancelled, "检测旧数据库及相关信息..."),
                    ExitCode::database_exists, "检测旧数据库及相关信息...", std::nullopt},
        OutcomeCase{"InUse", ended(Ending::in_use, "检测旧数据库是否正在使用中..."),
                    ExitCode::database_in_use, "检测旧数据库是否正在使用中...", std::nullopt},
        OutcomeCase{
            "ReconnectionRefusedIsAFailedStep",
            ended(Ending::failed, "开始创建新数据库...", "Login failed for user 'verava9'."),
            ExitCode::installation_failed, "开始创建新数据库...",
            "Login failed for user 'verava9'."},
        // A step that failed names its error even when the server gave no text.
        OutcomeCase{"FailedWithoutAText", ended(Ending::failed, "装载系统模板数据库..."),
                    ExitCode::installation_failed, "装载系统模板数据库...", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed run's backup path goes to backup, put_back shows as restored_old_database true, and
// old_database_copy passes through as given. Here it equals the backup.
TEST(ReportOutcome, CarriesTheCopyAndThePutBack) {
  install::Outcome failed = ended(Ending::failed, "装载系统模板数据库...", "Disk full.");
  failed.backup = "c:\\data\\verava9_20260101_120000.bak";
  failed.put_back = true;
  failed.old_database_copy = failed.backup;
  cli::Outcome outcome = cli::report_outcome(failed);
  EXPECT_EQ(outcome.backup, "c:\\data\\verava9_20260101_120000.bak");
  EXPECT_EQ(outcome.restored_old_database, true);
  EXPECT_EQ(outcome.old_database_copy, outcome.backup);
  EXPECT_EQ(
      cli::report_outcome(installed_without_the_alias()).warnings,
      std::vector<std::string>{"the registry value HKLM\\Alias\\verava9 could not be written"});
}

// update returns a line only when the figure differs from the last one shown. Traced: 10 gives a
// line, 10 again gives nullopt, 40 gives a line, and -1 gives nullopt but resets the last figure,
// so the next 10 gives a line again.
TEST(ProgressLines, EachNewFigureOnceAfterTheStatusLine) {
  cli::ProgressLines progress;
  const std::string status = "装载系统模板数据库...";
  EXPECT_EQ(progress.update(status, 10), "装载系统模板数据库... 10%");
  EXPECT_EQ(progress.update(status, 10), std::nullopt);
  EXPECT_EQ(progress.update(status, 40), "装载系统模板数据库... 40%");
  EXPECT_EQ(progress.update(status, -1), std::nullopt);  // the display cleared
  // A second restore (an installation that puts the old database back) counts again.
  EXPECT_EQ(progress.update(status, 10), "装载系统模板数据库... 10%");
}

// These are accepted whatever their case or spacing: selects, the RESTORE FILELISTONLY, HEADERONLY
// and VERIFYONLY forms, and the two extended procedures that only inspect files and drives.
TEST(ReadOnlyStatement, OnlyQueriesAndChecksGoThroughADryRun) {
  for (const char* sql :
       {"select name from master.dbo.sysdatabases where name = ?",
        "SELECT count ( a.spid ) from master.dbo.sysprocesses a",
        "RESTORE FILELISTONLY FROM DISK = N'c:\\qm.tmp'", "restore  headeronly from disk = 'x'",
        "exec master.dbo.xp_fileexist N'c:\\data'", "exec master.dbo.xp_fixeddrives",
        "RESTORE VERIFYONLY FROM DISK = N'c:\\qm.tmp' WITH FILE = 1"})
    EXPECT_TRUE(install::is_read_only_statement(sql)) << sql;
  // Each of these is rejected: a select that creates a table, a second statement after a
  // semicolon, any restore of a database, drops, backups, logins, use, and an insert whose text
  // holds the word select only inside a literal.
  for (const char* sql :
       {"select * into t_copy from t_sys_system", "select 1; drop database verava9",
        "RESTORE DATABASE verava9 FROM DISK = N'c:\\qm.tmp'", "Drop DATABASE verava9",
        "BACKUP DATABASE verava9 TO DISK = N'c:\\x.bak' WITH COPY_ONLY, INIT",
        "dbo.sp_addlogin 'verava9','wnqzpte'", "use verava9",
        "CREATE LOGIN [verava9] WITH PASSWORD = N'wnqzpte', CHECK_POLICY = OFF",
        "insert into t_sys_system ( sys_var_id ) values ( 'select' )"})
    EXPECT_FALSE(install::is_read_only_statement(sql)) << sql;
}

}  // namespace
}  // namespace cli_tests
