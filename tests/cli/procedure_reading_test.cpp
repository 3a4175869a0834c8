// How dbinstall reads what the install procedure shows: how a run ended (including the
// endings the stand-in cannot bring about), the running log as lines, the restore's
// percentage as lines; and which statements a dry run may send.
#include <gtest/gtest.h>

#include "cli/log_lines.h"
#include "cli/outcome.h"
#include "cli/progress_lines.h"
#include "cli/read_only_statement.h"

namespace cli_tests {
namespace {

using cli::ExitCode;

struct OutcomeCase {
  const char* name;
  cli::Observations seen;
  ExitCode code;
  std::optional<std::string> failed_step;
  std::optional<std::string> server_error;
};

// Test names and failure messages name the case.
void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }

cli::Observations messages(std::vector<cli::ShownMessage> shown) {
  cli::Observations o;
  o.messages = std::move(shown);
  return o;
}

class Classify : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(Classify, GivesTheStatusStepAndError) {
  cli::Outcome outcome = cli::classify(GetParam().seen, "KorvaneV10");
  EXPECT_EQ(outcome.code, GetParam().code);
  EXPECT_EQ(outcome.failed_step, GetParam().failed_step);
  EXPECT_EQ(outcome.server_error, GetParam().server_error);
}

cli::Observations refused_by_a_check() {
  cli::Observations o = messages({{"警告", "服务器只接受Windows登录。", "检查服务器..."}});
  o.session.last_error = "";
  return o;
}

cli::Observations failed_after_a_connection_refusal() {
  // The application's login refused in the reconnection: its box, then the failure exit.
  return messages({{"KorvaneV10", "不能连接到数据库。", "开始创建新数据库..."},
                   {"警告", "安装新数据库失败。",
                    "开始创建新数据库...    安装失败:Login failed for user 'verava9'."}});
}

cli::Observations failed_then_put_back() {
  cli::Observations o =
      messages({{"警告", "安装新数据库失败。", "装载系统模板数据库...    安装失败:Disk full."},
                {"警告", "旧数据库已恢复。", "装载系统模板数据库...    安装失败:Disk full."}});
  o.log_lines = {"删除旧数据库及相关信息...",
                 "旧数据库已备份到：c:\\data\\verava9_20260101_120000.bak"};
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, Classify,
    ::testing::Values(OutcomeCase{"RefusedByACheck", refused_by_a_check(),
                                  ExitCode::refused_by_check, "检查服务器...", std::nullopt},
                      OutcomeCase{"NothingKnownShown", cli::Observations{}, ExitCode::unexpected,
                                  std::nullopt, std::nullopt},
                      OutcomeCase{"ReconnectionRefusedIsAFailureExit",
                                  failed_after_a_connection_refusal(),
                                  ExitCode::installation_failed, "开始创建新数据库...",
                                  "Login failed for user 'verava9'."},
                      OutcomeCase{"FailureExitWinsOverLaterWarnings", failed_then_put_back(),
                                  ExitCode::installation_failed, "装载系统模板数据库...",
                                  "Disk full."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Classify, TakesTheBackupFromItsLogLine) {
  cli::Outcome outcome = cli::classify(failed_then_put_back(), "KorvaneV10");
  EXPECT_EQ(outcome.backup, "c:\\data\\verava9_20260101_120000.bak");
}

TEST(LogLineSplitter, PrintsOnlyCompletedLinesOfTheGrowingLog) {
  cli::LogLineSplitter log("none");
  EXPECT_EQ(log.update("none开始\r\n"), std::vector<std::string>{"开始"});
  EXPECT_EQ(log.update("none开始\r\n半"), std::vector<std::string>{});
  EXPECT_EQ(log.update("none开始\r\n半行\r\n\r\n下一行\r\n"),
            (std::vector<std::string>{"半行", "", "下一行"}));
  // A log replaced rather than appended to is read from its start.
  EXPECT_EQ(log.update("新\r\n"), std::vector<std::string>{"新"});
}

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

TEST(ReadOnlyStatement, OnlyQueriesAndChecksGoThroughADryRun) {
  for (const char* sql :
       {"select name from master.dbo.sysdatabases where name = ?",
        "SELECT count ( a.spid ) from master.dbo.sysprocesses a",
        "RESTORE FILELISTONLY FROM DISK = N'c:\\qm.tmp'", "restore  headeronly from disk = 'x'",
        "exec master.dbo.xp_fileexist N'c:\\data'"})
    EXPECT_TRUE(cli::is_read_only_statement(sql)) << sql;
  for (const char* sql :
       {"select * into t_copy from t_sys_system", "select 1; drop database verava9",
        "RESTORE DATABASE verava9 FROM DISK = N'c:\\qm.tmp'", "Drop DATABASE verava9",
        "BACKUP DATABASE verava9 TO DISK = N'c:\\x.bak' WITH COPY_ONLY, INIT",
        "dbo.sp_addlogin 'verava9','wnqzpte'", "use verava9",
        "insert into t_sys_system ( sys_var_id ) values ( 'select' )"})
    EXPECT_FALSE(cli::is_read_only_statement(sql)) << sql;
}

}  // namespace
}  // namespace cli_tests
