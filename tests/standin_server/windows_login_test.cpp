// How clients get in, through the real program and FreeTDS: Windows logins over NTLM (FreeTDS
// uses it when the user name holds a backslash), Windows Authentication mode, a disabled sa.
#include <gtest/gtest.h>

#include "tests/support/client_tools.h"
#include "tests/support/standin_process.h"

namespace tdstest {
namespace {

const char* const kAdministrator = "POS\\admin";
const char* const kAdministratorPassword = "Adm1n-pw";
const std::string kWindowsLogin = std::string("POS\\admin:") + kAdministratorPassword;

const char* const kWhoAmI = "select system_user, is_srvrolemember('sysadmin')\ngo\nexit\n";

bool has(const CommandResult& result, const std::string& text) {
  return result.output.find(text) != std::string::npos;
}

TEST(StandinWindowsLogins, TheAccountsPasswordOpensItsLoginOverNtlm) {
  testsupport::StandinProcess standin(
      "Sa-Passw0rd!", {},
      {"--windows-login", kWindowsLogin, "--windows-login", "POS\\clerk:Cl3rk-pw"});
  struct Case {
    const char* user;
    const char* password;
    const char* encryption;
    bool gets_in;
  };
  const Case cases[] = {
      {"POS\\admin", "Adm1n-pw", "encryption = request", true},
      {"POS\\admin", "Adm1n-pw", "encryption = require", true},
      {"pos\\ADMIN", "Adm1n-pw", "encryption = off", true},  // Windows names ignore case
      {"POS\\admin", "wrong", "encryption = request", false},
      {"POS\\admin", "adm1n-pw", "encryption = request", false},  // passwords do not
      {"POS\\admin", "Cl3rk-pw", "encryption = request", false},  // another account's
      {"OTHER\\admin", "Adm1n-pw", "encryption = request", false},
      {"POS\\nobody", "Adm1n-pw", "encryption = request", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.user << " / " << c.password << " / " << c.encryption);
    CommandResult tsql = run_tsql(standin.port(), c.user, c.password, kWhoAmI, "", {c.encryption});
    if (c.gets_in) {
      EXPECT_EQ(tsql.exit_code, 0) << tsql.output;
      EXPECT_TRUE(has(tsql, "POS\\admin\t1")) << "the account, a sysadmin: " << tsql.output;
    } else {
      EXPECT_NE(tsql.exit_code, 0) << tsql.output;
      EXPECT_TRUE(has(tsql, "Msg 18456 (severity 14, state 1)")) << tsql.output;
      EXPECT_TRUE(has(tsql, "Login failed for user '" + std::string(c.user) + "'.")) << tsql.output;
    }
  }
  // The installer's way in: ODBC through FreeTDS.
  OdbcConnection odbc(standin.port(), kAdministrator, kAdministratorPassword, "7.4");
  ASSERT_TRUE(odbc.connected()) << odbc.diagnostics();
  EXPECT_EQ(odbc.query("select suser_sname()"), (std::vector<OdbcRow>{{"POS\\admin"}}));
}

// Windows Authentication mode: every SQL Server login fails, sa included; Windows logins work.
TEST(StandinWindowsLogins, WindowsAuthenticationModeRefusesEverySqlLogin) {
  testsupport::StandinProcess standin("Sa-Passw0rd!", {},
                                      {"--windows-auth-only", "--windows-login", kWindowsLogin});
  OdbcConnection admin(standin.port(), kAdministrator, kAdministratorPassword, "7.4");
  ASSERT_TRUE(admin.connected()) << admin.diagnostics();
  EXPECT_EQ(admin.query("select serverproperty('IsIntegratedSecurityOnly')"),
            (std::vector<OdbcRow>{{"1"}}));
  ASSERT_TRUE(admin.query("exec sp_addlogin 'app', 'pw'")) << admin.diagnostics();

  for (const auto& [user, password] :
       {std::pair<std::string, std::string>{"sa", "Sa-Passw0rd!"}, {"app", "pw"}}) {
    CommandResult tsql = run_tsql(standin.port(), user, password, kWhoAmI);
    EXPECT_NE(tsql.exit_code, 0) << tsql.output;
    EXPECT_TRUE(has(tsql, "Msg 18456 (severity 14, state 1)")) << tsql.output;
    EXPECT_TRUE(has(tsql, "Login failed for user '" + user + "'.")) << tsql.output;
  }
  // The reason is for the server's log only.
  EXPECT_NE(standin.server_log().find("Server is configured for Windows authentication only."),
            std::string::npos)
      << standin.server_log();
}

// A disabled sa: refused with the text of any failed login; the log says why.
TEST(StandinWindowsLogins, ADisabledSaIsRefused) {
  testsupport::StandinProcess standin("Sa-Passw0rd!", {},
                                      {"--sa-disabled", "--windows-login", kWindowsLogin});
  CommandResult sa = run_tsql(standin.port(), "sa", standin.sa_password(), kWhoAmI);
  EXPECT_NE(sa.exit_code, 0) << sa.output;
  EXPECT_TRUE(has(sa, "Msg 18456 (severity 14, state 1)")) << sa.output;
  EXPECT_TRUE(has(sa, "Login failed for user 'sa'.")) << sa.output;
  EXPECT_FALSE(has(sa, "disabled")) << "the client is not told why: " << sa.output;
  const std::string log = standin.server_log();
  EXPECT_NE(log.find("Error: 18470, Severity: 14, State: 1. Login failed for user 'sa'. "
                     "Reason: The account is disabled."),
            std::string::npos)
      << log;

  // The server is still in mixed mode: the administrator can make SQL logins that work.
  OdbcConnection admin(standin.port(), kAdministrator, kAdministratorPassword, "7.4");
  ASSERT_TRUE(admin.connected()) << admin.diagnostics();
  ASSERT_TRUE(admin.query("exec sp_addlogin 'app', 'pw'")) << admin.diagnostics();
  OdbcConnection app(standin.port(), "app", "pw", "7.4");
  EXPECT_TRUE(app.connected()) << app.diagnostics();
}

}  // namespace
}  // namespace tdstest
