// dbinstall on Express's default, Windows Authentication mode with sa disabled, the
// administrator a Windows account: --enable-mixed-mode switches the server to mixed mode,
// restarts its service (here a systemctl on PATH that restarts the stand-in in place, as
// systemctl restarts mssql-server), and installs; a restart that fails refuses with the store's
// row intact; a dry run only prints the switch.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/cli/cli_fixture.h"

namespace cli_tests {
namespace {

constexpr const char* kAdministrator = "POS\\admin";
constexpr const char* kAdministratorPassword = "Adm1n-pw";
constexpr const char* kApplicationLogin = "posapp";  // dbinstall.ini's logid; verava9 is fixed

class DbinstallOnAWindowsAuthenticationServer : public CliFixture {
 protected:
  DbinstallOnAWindowsAuthenticationServer()
      : CliFixture(kAdministratorPassword,
                   {"--edition", "express", "--windows-auth-only", "--sa-disabled",
                    "--windows-login", std::string(kAdministrator) + ":" + kAdministratorPassword},
                   kAdministrator) {}

  void SetUp() override {
    std::ofstream(scratch_.path() / "dbinstall.ini")
        << "[database]\nlogid=" << kApplicationLogin << "\n";
    make_store_database();
    std::filesystem::create_directories(scratch_.path() / "bin");
  }

  // What an earlier installation leaves: the store's database with a row of its own, owned
  // by nobody in particular, and the application's login.
  void make_store_database() {
    make_store_database_without_login();
    sa_->run(std::string("CREATE LOGIN [") + kApplicationLogin +
             "] WITH PASSWORD = N'wnqzpte', CHECK_POLICY = OFF");
  }

  // systemctl for this test: `body` runs for "restart mssql-server", every call is recorded.
  void put_systemctl_on_path(const std::string& body) {
    const std::filesystem::path script = scratch_.path() / "bin" / "systemctl";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "echo \"$*\" >> '" << calls_file().string() << "'\n"
                          << "[ \"$*\" = 'restart mssql-server' ] || exit 1\n"
                          << body;
    ::chmod(script.c_str(), 0755);
  }
  // The restart of the SQL Server service: SIGHUP restarts the stand-in in place; systemctl
  // returns once it takes logins again.
  void restart_standin_on_systemctl() {
    const std::string restarts = (standin_.root() / ".standin" / "restarts").string();
    put_systemctl_on_path("kill -HUP " + std::to_string(standin_.pid()) +
                          "\n"
                          "for i in $(seq 1 200); do\n"
                          "  [ \"$(cat '" +
                          restarts +
                          "' 2>/dev/null)\" = 1 ] && exit 0\n"
                          "  sleep 0.05\n"
                          "done\n"
                          "exit 1\n");
  }
  std::filesystem::path calls_file() const { return scratch_.path() / "systemctl.calls"; }
  std::string systemctl_calls() const {
    std::ifstream in(calls_file());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ProcessResult run(std::vector<std::string> more) {
    more.insert(more.end(), {"--login", kAdministrator, "--replace-existing", "--json"});
    ProcessInput input;
    input.environment["PATH"] =
        (scratch_.path() / "bin").string() + ":" + std::string(std::getenv("PATH"));
    return dbinstall(install_arguments(more), input);
  }

  // A new administrator's connection: a restart ended the fixture's own.
  std::unique_ptr<install_tests::ServerProbe> administrator() {
    return std::make_unique<install_tests::ServerProbe>(standin_.port(), kAdministrator,
                                                        kAdministratorPassword);
  }
  std::vector<std::string> store_row(install_tests::ServerProbe& probe) {
    return probe.rows(
        "select sys_var_value from verava9.dbo.t_sys_system where sys_var_id = 'OldShop'");
  }
};

bool has_line(const nlohmann::json& lines, const std::string& wanted) {
  for (const auto& line : lines)
    if (line.get<std::string>().find(wanted) != std::string::npos) return true;
  return false;
}

TEST_F(DbinstallOnAWindowsAuthenticationServer, TheServerIsSwitchedRestartedAndInstalledOn) {
  restart_standin_on_systemctl();
  ProcessResult result = run({"--enable-mixed-mode"});
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(systemctl_calls(), "restart mssql-server\n");
  const nlohmann::json report = report_of(result);
  EXPECT_TRUE(has_line(report["log"], "数据库服务器已改为混合模式"));

  auto probe = administrator();
  EXPECT_EQ(probe->rows("select convert(int, serverproperty('IsIntegratedSecurityOnly'))"),
            std::vector<std::string>{"0"});
  EXPECT_TRUE(store_row(*probe).empty());
  // Both of the application's logins log in, as SQL logins, now that the server takes them.
  for (const char* login : {kApplicationLogin, "verava9"}) {
    install_tests::ServerProbe application(standin_.port(), login, "wnqzpte");
    EXPECT_TRUE(application.connected()) << login;
  }
}

TEST_F(DbinstallOnAWindowsAuthenticationServer,
       ARestartThatFailsRefusesSayingARestartIsStillNeeded) {
  put_systemctl_on_path(
      "echo 'Failed to restart mssql-server.service: Interactive authentication required.' >&2\n"
      "exit 1\n");
  ProcessResult result = run({"--enable-mixed-mode"});
  ASSERT_EQ(result.exit_code, 9) << result.out << result.err;
  const nlohmann::json report = report_of(result);
  EXPECT_EQ(report["failed_step"],
            "未能把数据库服务器改为混合模式：systemctl restart mssql-server failed (exit status "
            "1): Failed to restart mssql-server.service: Interactive authentication "
            "required.（LoginMode已写入，还需要重新启动SQL Server服务）");
  EXPECT_EQ(store_row(*administrator()), std::vector<std::string>{"7"});
}

TEST_F(DbinstallOnAWindowsAuthenticationServer, ADryRunOnlyPrintsTheSwitch) {
  restart_standin_on_systemctl();
  ProcessResult result = run({"--enable-mixed-mode", "--dry-run"});
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  const nlohmann::json report = report_of(result);
  EXPECT_TRUE(has_line(report["dry_run_actions"],
                       "would send: EXEC master.dbo.xp_instance_regwrite N'HKEY_LOCAL_MACHINE', "
                       "N'Software\\Microsoft\\MSSQLServer\\MSSQLServer', N'LoginMode', "
                       "REG_DWORD, 2"));
  EXPECT_TRUE(has_line(report["dry_run_actions"], "would restart the SQL Server service"));
  EXPECT_FALSE(has_line(report["log"], "正在把数据库服务器的身份验证方式改为混合模式"));
  EXPECT_FALSE(has_line(report["log"], "正在重新启动SQL Server服务"));
  EXPECT_EQ(systemctl_calls(), "");
  // No LoginMode was stored: the server would start in Windows Authentication mode again.
  EXPECT_TRUE(sa_->rows("exec master.dbo.xp_instance_regread N'HKEY_LOCAL_MACHINE', "
                        "N'Software\\Microsoft\\MSSQLServer\\MSSQLServer', N'LoginMode'")
                  .empty());
  EXPECT_EQ(store_row(*sa_), std::vector<std::string>{"7"});
}

// The administrator's connection refused: the box as ever, the status line and the log with
// the driver's reason and, for a refused login, the usual causes.
TEST_F(DbinstallOnAWindowsAuthenticationServer, ARefusedLoginSaysWhyAndWhatUsuallyLiesBehindIt) {
  ProcessInput input;
  input.environment["DBINSTALL_ADMIN_PASSWORD"] = "Sa-Passw0rd!";
  ProcessResult result = dbinstall(install_arguments({"--login", "sa", "--json"}), input);
  ASSERT_EQ(result.exit_code, 4) << result.out << result.err;
  const nlohmann::json report = report_of(result);
  EXPECT_EQ(report["failed_step"], "正在连接数据库服务器...");
  EXPECT_TRUE(has_line(report["log"], "不能连接到数据库：Login failed for user 'sa'."));
  EXPECT_TRUE(has_line(report["log"],
                       "数据库服务器只允许Windows身份验证（这时请把管理员登录名留空，使用Windows "
                       "身份验证连接）"));
  EXPECT_EQ(report["messages"].size(), 1u);
}

// An empty login asks the driver for Windows authentication as the account dbinstall runs as
// (FreeTDS: Kerberos, which this machine has no ticket for): the driver's reason shows.
TEST_F(DbinstallOnAWindowsAuthenticationServer,
       AnEmptyLoginTriesWindowsAuthenticationAndShowsTheDriversReason) {
  const std::string sql_log = (scratch_.path() / "sql.log").string();
  ProcessResult result = dbinstall(install_arguments({"--login=", "--json", "--sql-log", sql_log}));
  ASSERT_EQ(result.exit_code, 4) << result.out << result.err;
  const nlohmann::json report = report_of(result);
  EXPECT_TRUE(has_line(report["log"], "使用 Windows 身份验证"));
  EXPECT_TRUE(has_line(report["log"], "不能连接到数据库："));
  std::ifstream in(sql_log);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "connect (Windows 身份验证)");
}

}  // namespace
}  // namespace cli_tests
