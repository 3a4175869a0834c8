// Real client stacks (tsql, unixODBC + FreeTDS) against the protocol server.
#include <gtest/gtest.h>

#include "tests/standin_server/test_server.h"
#include "tests/support/client_tools.h"

namespace tdstest {
namespace {

using StandinServerClients = ServerTest;

TEST_F(StandinServerClients, TsqlLogsInAndRunsASelect) {
  CommandResult result = run_tsql(port(), "sa", engine_.sa_password, "SELECT 1\ngo\nexit\n");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("\n1\n"), std::string::npos) << result.output;
  ASSERT_FALSE(engine_.batches().empty());
}

TEST_F(StandinServerClients, TsqlReportsARefusedLogin) {
  CommandResult result = run_tsql(port(), "sa", "not-the-password", "SELECT 1\ngo\nexit\n");
  EXPECT_NE(result.exit_code, 0);
  EXPECT_NE(result.output.find("Login failed for user 'sa'."), std::string::npos) << result.output;
}

TEST_F(StandinServerClients, OdbcSendsParametersInEveryTdsVersion) {
  for (const char* version : {"7.1", "7.2", "7.3", "7.4"}) {
    SCOPED_TRACE(version);
    OdbcConnection odbc(port(), "sa", engine_.sa_password, version);
    ASSERT_TRUE(odbc.connected()) << odbc.diagnostics();
    auto rows = odbc.query("SELECT ?, ?, ?, ?",
                           {42L, WideText{u"单店"}, std::string("总部"), OdbcParameter{}});
    ASSERT_TRUE(rows.has_value()) << odbc.diagnostics();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0], (OdbcRow{"42", "单店", "总部", std::nullopt}));
    auto call = engine_.calls().back();
    EXPECT_EQ(call.procedure, "sp_executesql");
    EXPECT_TRUE(engine_.logins().back().ansi_defaults) << "the ODBC driver sets fODBC";

    auto failed = odbc.query("FAIL");
    EXPECT_FALSE(failed.has_value());
    EXPECT_NE(odbc.diagnostics().find("Invalid object name 'nowhere'."), std::string::npos)
        << odbc.diagnostics();
  }
}

// Encryption=require: the whole connection runs over TLS, the handshake inside PRELOGIN.
TEST_F(StandinServerClients, OdbcRequiringEncryptionGetsItWhole) {
  for (const char* version : {"7.2", "7.4"}) {
    SCOPED_TRACE(version);
    OdbcConnection odbc(port(), "sa", engine_.sa_password, version, "Encryption=require;");
    ASSERT_TRUE(odbc.connected()) << odbc.diagnostics();
    auto rows = odbc.query("SELECT ?, ?", {42L, WideText{u"单店"}});
    ASSERT_TRUE(rows.has_value()) << odbc.diagnostics();
    EXPECT_EQ((*rows)[0], (OdbcRow{"42", "单店"}));
    // A long answer spans packets and TLS records.
    auto many = odbc.query("ROWS 2000");
    ASSERT_TRUE(many.has_value()) << odbc.diagnostics();
    ASSERT_EQ(many->size(), 2000u);
    EXPECT_EQ(many->back()[0], "row 1999" + std::string(32, '.'));
  }
  expect_server_healthy();
}

}  // namespace
}  // namespace tdstest
