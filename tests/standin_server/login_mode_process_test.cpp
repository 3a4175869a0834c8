// The installer's way out of Windows Authentication mode, through the real program and the
// real client stack: LoginMode 2 written with xp_instance_regwrite, the service restarted (here
// the program started again on the same root with the same command line), SQL logins let in.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/client_tools.h"
#include "tests/support/standin_process.h"

namespace tdstest {
namespace {

bool app_gets_in(int port) {
  OdbcConnection app(port, "app", "App-Secret1", "7.4");
  return app.connected();
}

TEST(StandinServerLoginMode, MixedModeWrittenTakesEffectAfterARestart) {
  // The administrator is a Windows account (over NTLM): sa cannot log in in this mode.
  testsupport::StandinProcess standin(
      "Sa-Passw0rd!", {}, {"--windows-auth-only", "--windows-login", "POS\\admin:Adm1n-pw"});
  {
    OdbcConnection sa(standin.port(), "POS\\admin", "Adm1n-pw", "7.4");
    ASSERT_TRUE(sa.connected()) << sa.diagnostics();
    ASSERT_TRUE(sa.query("CREATE LOGIN app WITH PASSWORD = N'App-Secret1', CHECK_POLICY = OFF"))
        << sa.diagnostics();
    ASSERT_TRUE(
        sa.query("EXEC xp_instance_regwrite N'HKEY_LOCAL_MACHINE', "
                 "N'Software\\Microsoft\\MSSQLServer\\MSSQLServer', N'LoginMode', "
                 "REG_DWORD, 2"))
        << sa.diagnostics();
    EXPECT_EQ(sa.query("DECLARE @mode int\n"
                       "EXEC master.dbo.xp_instance_regread N'HKEY_LOCAL_MACHINE', "
                       "N'Software\\Microsoft\\MSSQLServer\\MSSQLServer', N'LoginMode', "
                       "@mode OUTPUT\n"
                       "SELECT @mode, SERVERPROPERTY('IsIntegratedSecurityOnly')"),
              (std::vector<OdbcRow>{{"2", "1"}}));
  }
  EXPECT_FALSE(app_gets_in(standin.port()));

  standin.restart();
  EXPECT_TRUE(app_gets_in(standin.port()));
  OdbcConnection sa(standin.port(), "POS\\admin", "Adm1n-pw", "7.4");
  ASSERT_TRUE(sa.connected()) << sa.diagnostics();
  EXPECT_EQ(sa.query("SELECT SERVERPROPERTY('IsIntegratedSecurityOnly')"),
            (std::vector<OdbcRow>{{"0"}}));
}

// SIGHUP plays the restart where the program under test must find the server again: the same
// port, every connection ended, the mode read anew, and the count of restarts in the root.
TEST(StandinServerLoginMode, SighupRestartsInPlaceOnTheSamePort) {
  testsupport::StandinProcess standin(
      "Sa-Passw0rd!", {}, {"--windows-auth-only", "--windows-login", "POS\\admin:Adm1n-pw"});
  OdbcConnection before(standin.port(), "POS\\admin", "Adm1n-pw", "7.4");
  ASSERT_TRUE(before.connected()) << before.diagnostics();
  ASSERT_TRUE(before.query("CREATE LOGIN app WITH PASSWORD = N'App-Secret1', CHECK_POLICY = OFF"));
  ASSERT_TRUE(
      before.query("EXEC xp_instance_regwrite N'HKEY_LOCAL_MACHINE', "
                   "N'Software\\Microsoft\\MSSQLServer\\MSSQLServer', N'LoginMode', "
                   "REG_DWORD, 2"));

  const std::filesystem::path restarts = standin.root() / ".standin" / "restarts";
  ASSERT_EQ(::kill(standin.pid(), SIGHUP), 0);
  auto count = [&] {
    std::ifstream in(restarts);
    std::string text;
    std::getline(in, text);
    return text;
  };
  for (int i = 0; i < 200 && count() != "1"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_EQ(count(), "1");

  EXPECT_FALSE(before.query("SELECT 1"));  // its connection ended with the old server
  EXPECT_TRUE(app_gets_in(standin.port()));
  EXPECT_EQ(standin.stop(), 0);
}

}  // namespace
}  // namespace tdstest
