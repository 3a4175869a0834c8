// The sqlserver_standin program itself: command line, listening line, signals, and the real
// engine behind real clients.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>

#include "tests/standin_server/tds_test_client.h"
#include "tests/support/client_tools.h"
#include "tests/support/standin_process.h"

namespace tdstest {
namespace {

TEST(StandinServerProcess, BadArgumentsPrintUsageAndExitWithTwo) {
  const std::string binary = STANDIN_BINARY;
  const char* cases[] = {
      "",
      "--port 0 --root /tmp",
      "--port 0 --sa-password x",
      "--port zero --root /tmp --sa-password x",
      "--port 70000 --root /tmp --sa-password x",
      "--port 0 --root /tmp --sa-password x --colour blue",
      "--port 0 --root /tmp --sa-password",
  };
  for (const char* args : cases) {
    // Only what goes to stderr is captured.
    CommandResult result =
        run_command("{ timeout 10 " + binary + " " + args + " 2>&1 >/dev/null; }");
    EXPECT_EQ(result.exit_code, 2) << args;
    EXPECT_NE(result.output.find("usage: sqlserver_standin --port PORT"), std::string::npos)
        << args << ": " << result.output;
  }
}

TEST(StandinServerProcess, StopsCleanlyOnSigtermAndSigint) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    testsupport::StandinProcess standin;
    {
      Client client(standin.port());  // connected while the signal arrives
      client.login(LoginFields{.password = u"Sa-Passw0rd!"});
      EXPECT_EQ(standin.stop(signal_number), 0) << "signal " << signal_number;
      EXPECT_TRUE(client.closed_by_server());
    }
  }
}

TEST(StandinServerProcess, RealClientsTalkToTheRealEngine) {
  testsupport::StandinProcess standin;
  EXPECT_EQ(standin.server(), "127.0.0.1," + std::to_string(standin.port()));

  CommandResult tsql = run_tsql(standin.port(), "sa", standin.sa_password(),
                                "select name from master.dbo.sysdatabases where name = 'master'\n"
                                "go\nexit\n");
  EXPECT_EQ(tsql.exit_code, 0) << tsql.output;
  EXPECT_NE(tsql.output.find("master"), std::string::npos) << tsql.output;

  CommandResult refused = run_tsql(standin.port(), "sa", "wrong", "select 1\ngo\nexit\n");
  EXPECT_NE(refused.exit_code, 0);
  EXPECT_NE(refused.output.find("Login failed for user 'sa'."), std::string::npos)
      << refused.output;

  for (const char* version : {"7.1", "7.2", "7.3", "7.4"}) {
    SCOPED_TRACE(version);
    OdbcConnection odbc(standin.port(), "sa", standin.sa_password(), version);
    ASSERT_TRUE(odbc.connected()) << odbc.diagnostics();
    auto rows = odbc.query("select name from master.dbo.sysdatabases where name = ?",
                           {std::string("master")});
    ASSERT_TRUE(rows.has_value()) << odbc.diagnostics();
    EXPECT_EQ(*rows, (std::vector<OdbcRow>{{"master"}}));
  }
}

TEST(StandinServerProcess, RestartKeepsTheRoot) {
  testsupport::StandinProcess standin;
  auto root = standin.root();
  standin.restart();
  EXPECT_EQ(standin.root(), root);
  Client client(standin.port());
  EXPECT_NE(client.login().first(kLoginAck), nullptr);
}

// A template made on a newer release than the shop's: 2022 writes it, 2008 R2 refuses it. The
// second server also has only C:, with 300 MB free.
TEST(StandinServerProcess, AnOlderReleaseRefusesANewerBackupOnItsOwnDrives) {
  std::string pattern = (std::filesystem::temp_directory_path() / "standin-kinds-XXXXXX").string();
  const std::filesystem::path root = ::mkdtemp(pattern.data());
  {
    testsupport::StandinProcess newer("Sa-Passw0rd!", root, {"--version", "2022"});
    OdbcConnection odbc(newer.port(), "sa", newer.sa_password(), "7.4");
    ASSERT_TRUE(odbc.connected()) << odbc.diagnostics();
    ASSERT_TRUE(odbc.query("BACKUP DATABASE master TO DISK = N'c:\\tpl.bak' WITH INIT"))
        << odbc.diagnostics();
  }
  {
    testsupport::StandinProcess older(
        "Sa-Passw0rd!", root, {"--version", "2008R2", "--drives", "C", "--free-mb", "C=300"});
    OdbcConnection odbc(older.port(), "sa", older.sa_password(), "7.3");
    ASSERT_TRUE(odbc.connected()) << odbc.diagnostics();
    EXPECT_FALSE(odbc.query("RESTORE DATABASE tpl FROM DISK = N'c:\\tpl.bak'"));
    EXPECT_NE(odbc.diagnostics().find("The database was backed up on a server running version "
                                      "16.00.1000. That version is incompatible with this server, "
                                      "which is running version 10.50.6000."),
              std::string::npos)
        << odbc.diagnostics();
    auto drives = odbc.query("exec master.dbo.xp_fixeddrives");
    ASSERT_TRUE(drives.has_value()) << odbc.diagnostics();
    EXPECT_EQ(*drives, (std::vector<OdbcRow>{{"C", "300"}}));
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

}  // namespace
}  // namespace tdstest
