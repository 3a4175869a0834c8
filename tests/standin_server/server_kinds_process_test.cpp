// The real program playing a shop's kind of server, as real clients see it: what it says about
// itself, and its password policy.
#include <gtest/gtest.h>

#include "tests/support/client_tools.h"
#include "tests/support/standin_process.h"

namespace tdstest {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(StandinServerKinds, AnExpressNamedInstanceWithAPasswordPolicy) {
  testsupport::StandinProcess standin("Sa-Passw0rd!", {},
                                      {"--version", "2008R2", "--edition", "express", "--instance",
                                       "SQLEXPRESS", "--password-policy"});
  CommandResult about = run_tsql(standin.port(), "sa", standin.sa_password(),
                                 "select @@VERSION\ngo\n"
                                 "select SERVERPROPERTY('InstanceName'), "
                                 "SERVERPROPERTY('EngineEdition'), @@SERVERNAME\ngo\nexit\n");
  EXPECT_EQ(about.exit_code, 0) << about.output;
  EXPECT_TRUE(contains(about.output, "Microsoft SQL Server 2008 R2 (SP3) - 10.50.6000.34 (X64)"))
      << about.output;
  EXPECT_TRUE(contains(about.output, "Express Edition (64-bit)")) << about.output;
  EXPECT_TRUE(contains(about.output, "SQLEXPRESS\t4\t")) << about.output;
  EXPECT_TRUE(contains(about.output, "\\SQLEXPRESS\n")) << about.output;

  // The installer's weak fixed password is refused; the same without the policy check passes.
  OdbcConnection sa(standin.port(), "sa", standin.sa_password(), "7.3");
  ASSERT_TRUE(sa.connected()) << sa.diagnostics();
  EXPECT_FALSE(sa.query("exec sp_addlogin 'verava9', 'wnqzpte'"));
  EXPECT_TRUE(contains(sa.diagnostics(), "not complex enough")) << sa.diagnostics();
  EXPECT_TRUE(sa.query("CREATE LOGIN verava9 WITH PASSWORD = 'wnqzpte', CHECK_POLICY = OFF"))
      << sa.diagnostics();
  CommandResult login = run_tsql(standin.port(), "verava9", "wnqzpte", "select 1\ngo\nexit\n");
  EXPECT_EQ(login.exit_code, 0) << login.output;
}

TEST(StandinServerKinds, AnAdministratorLoginThatIsNotSysadminOverOdbc) {
  testsupport::StandinProcess standin;
  OdbcConnection sa(standin.port(), "sa", standin.sa_password(), "7.4");
  ASSERT_TRUE(sa.connected()) << sa.diagnostics();
  ASSERT_TRUE(sa.query("CREATE LOGIN admin2 WITH PASSWORD = 'Admin-2024'")) << sa.diagnostics();
  OdbcConnection admin2(standin.port(), "admin2", "Admin-2024", "7.4");
  ASSERT_TRUE(admin2.connected()) << admin2.diagnostics();
  auto sessions = admin2.query("select loginame from master.dbo.sysprocesses");
  ASSERT_TRUE(sessions) << admin2.diagnostics();
  EXPECT_EQ(*sessions, (std::vector<OdbcRow>{{"admin2"}}));
  EXPECT_FALSE(admin2.query("exec master.dbo.xp_fileexist N'c:\\'"));
  EXPECT_TRUE(contains(admin2.diagnostics(), "The EXECUTE permission was denied"))
      << admin2.diagnostics();
  EXPECT_FALSE(admin2.query("CREATE DATABASE shop"));
  EXPECT_TRUE(contains(admin2.diagnostics(), "CREATE DATABASE permission denied"))
      << admin2.diagnostics();
}

}  // namespace
}  // namespace tdstest
