// The sqlserver_standin program itself: command line, listening line, signals, and the real
// engine behind real clients.
#include <gtest/gtest.h>
#include <signal.h>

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

}  // namespace
}  // namespace tdstest
