// The server's authentication mode as its administrator switches it: LoginMode in the registry
// through xp_instance_regread and xp_instance_regwrite, taking effect at the next start.
#include <string>

#include "tests/standin_engine/engine_fixture.h"

namespace standin::testing {
namespace {

using ::testing::ElementsAre;
using Rows = std::vector<std::vector<std::string>>;

constexpr const char* kSetMixed =
    "EXEC xp_instance_regwrite N'HKEY_LOCAL_MACHINE', "
    "N'Software\\Microsoft\\MSSQLServer\\MSSQLServer', N'LoginMode', REG_DWORD, 2";
constexpr const char* kSetWindowsOnly =
    "EXEC xp_instance_regwrite N'HKEY_LOCAL_MACHINE', "
    "N'Software\\Microsoft\\MSSQLServer\\MSSQLServer', N'LoginMode', REG_DWORD, 1";
constexpr const char* kReadMode =
    "DECLARE @mode int\n"
    "EXEC master.dbo.xp_instance_regread N'HKEY_LOCAL_MACHINE', "
    "N'Software\\Microsoft\\MSSQLServer\\MSSQLServer', N'LoginMode', @mode OUTPUT\n"
    "SELECT @mode";
constexpr const char* kWindowsOnly = "SELECT SERVERPROPERTY('IsIntegratedSecurityOnly')";

class StandinLoginMode : public EngineTest {
 protected:
  // The administrator, who logs in whatever the mode: a Windows account setup made sysadmin,
  // by integrated authentication (the TDS side has checked its NTLM answer).
  std::unique_ptr<Connection> administrator() {
    Engine::LoginRequest request;
    request.user = "POS\\admin";
    request.integrated = true;
    Message failure;
    auto connection = engine_->login(request, failure);
    if (!connection) ADD_FAILURE() << "the administrator cannot log in: " << failure.text;
    return connection;
  }
  void SetUp() override { restart(kWithAdministrator); }

  static inline const EngineOptions kWithAdministrator = {
      .windows_logins = {{"POS\\admin", "Adm1n-pw"}}};
  bool app_gets_in() {
    Engine::LoginRequest request;
    request.user = "app";
    request.password = "App-Secret1";
    Message failure;
    return engine_->login(request, failure) != nullptr;
  }
};

TEST_F(StandinLoginMode, RegistryValuesAreReadAndWrittenAtTheInstancesKey) {
  auto sa = administrator();
  // Nothing written yet: no row, and NULL through the OUTPUT parameter.
  auto absent = ok(*sa,
                   "EXEC master.dbo.xp_instance_regread N'HKEY_LOCAL_MACHINE', "
                   "N'Software\\Microsoft\\MSSQLServer\\MSSQLServer', N'LoginMode'");
  EXPECT_TRUE(absent.rows().empty());
  EXPECT_EQ(shown(ok(*sa, kReadMode).rows()), (Rows{{"NULL"}}));

  ok(*sa, kSetMixed);
  auto read = ok(*sa,
                 "EXEC master.dbo.xp_instance_regread N'HKEY_LOCAL_MACHINE', "
                 "N'SOFTWARE\\Microsoft\\MSSQLServer\\MSSQLServer', N'loginmode'");
  ASSERT_EQ(read.last_columns().size(), 2u);
  EXPECT_EQ(read.last_columns()[0].name, "Value");
  EXPECT_EQ(read.last_columns()[1].name, "Data");
  EXPECT_EQ(shown(read.rows()), (Rows{{"loginmode", "2"}}));
  EXPECT_EQ(shown(ok(*sa, kReadMode).rows()), (Rows{{"2"}}));
  // Through RPC, as a client binds the OUTPUT parameter.
  auto output = rpc(*sa, "master.dbo.xp_instance_regread",
                    {{"", std::string("HKEY_LOCAL_MACHINE")},
                     {"", std::string("Software\\Microsoft\\MSSQLServer\\MSSQLServer")},
                     {"", std::string("LoginMode")},
                     {"", std::int64_t{0}, true}});
  ASSERT_EQ(output.return_values().size(), 1u);
  EXPECT_EQ(show(output.return_values()[0].value), "2");

  // Other values are kept as written, texts too, and outlive a restart.
  ok(*sa,
     "EXEC xp_instance_regwrite N'HKEY_LOCAL_MACHINE', N'Software\\KorvaneTest', N'Folder', "
     "REG_SZ, N'c:\\data'");
  sa.reset();
  restart();
  sa = administrator();
  EXPECT_EQ(shown(ok(*sa,
                     "EXEC xp_instance_regread N'HKEY_LOCAL_MACHINE', N'Software\\KorvaneTest', "
                     "N'Folder'")
                      .rows()),
            (Rows{{"Folder", "c:\\data"}}));
  EXPECT_EQ(shown(ok(*sa, kReadMode).rows()), (Rows{{"2"}}));
}

TEST_F(StandinLoginMode, ADamagedRegistryFileStopsTheStartWithAReason) {
  const char* damaged[] = {
      "not json",
      "[1, 2]",
      R"({"hkey_local_machine\x\v": 5})",
      R"({"hkey_local_machine\x\v": {"type": "REG_SZ", "data": null}})",
      R"({"hkey_local_machine\x\v": {"type": "REG_DWORD"}})",
  };
  for (const char* content : damaged) {
    SCOPED_TRACE(content);
    engine_.reset();
    write_file(".standin/registry.json", content);
    EXPECT_THROW(restart(), std::runtime_error);
  }
}

TEST_F(StandinLoginMode, AWriteThatCannotBeSavedChangesNothing) {
  auto sa = administrator();
  // A folder where the registry file goes: the rename onto it fails.
  write_file(".standin/registry.json/blocker", "x");
  EXPECT_FALSE(run(*sa, kSetMixed).error_numbers().empty());
  EXPECT_EQ(shown(ok(*sa, kReadMode).rows()), (Rows{{"NULL"}}));
}

TEST_F(StandinLoginMode, TheGenericKeyMapsToTheInstanceOfTheRelease) {
  struct Case {
    Release release;
    const char* instance;
    const char* key;  // where SQL Server keeps the value
  };
  const Case cases[] = {
      {Release::v2019, "", "MSSQL15.MSSQLSERVER"},
      {Release::v2022, "sqlexpress", "MSSQL16.SQLEXPRESS"},
      {Release::v2008R2, "SQLEXPRESS", "MSSQL10_50.SQLEXPRESS"},
      {Release::v2008, "", "MSSQL10.MSSQLSERVER"},
      {Release::v2005, "", "MSSQL.1"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.key);
    restart({.release = each.release, .instance_name = each.instance});
    auto sa = administrator();
    ok(*sa, kSetWindowsOnly);
    std::string instance_key =
        std::string("SOFTWARE\\Microsoft\\Microsoft SQL Server\\") + each.key + "\\MSSQLServer";
    EXPECT_EQ(shown(ok(*sa, "EXEC xp_instance_regread N'HKEY_LOCAL_MACHINE', N'" + instance_key +
                                "', N'LoginMode'")
                        .rows()),
              (Rows{{"LoginMode", "1"}}));
    ok(*sa, kSetMixed);
  }
}

TEST_F(StandinLoginMode, RefusesCallersAndArgumentsItCannotTake) {
  {
    auto sa = administrator();
    ok(*sa, "CREATE LOGIN app WITH PASSWORD = N'App-Secret1', CHECK_POLICY = OFF");
  }
  auto app = connect("app", "App-Secret1");
  ASSERT_NE(app, nullptr);
  for (const char* sql : {kSetMixed, kReadMode}) {
    auto refused = run(*app, sql);
    ASSERT_THAT(refused.error_numbers(), ElementsAre(229)) << sql;
    EXPECT_THAT(refused.errors()[0].text, ::testing::StartsWith("The EXECUTE permission was denied "
                                                                "on the object 'xp_instance_reg"));
  }
  auto sa = administrator();
  const char* wrong[] = {
      "EXEC xp_instance_regread N'HKEY_LOCAL_MACHINE', N'Software\\Microsoft\\MSSQLServer'",
      "EXEC xp_instance_regwrite N'HKEY_LOCAL_MACHINE', "
      "N'Software\\Microsoft\\MSSQLServer\\MSSQLServer', N'LoginMode', REG_DWORD, N'2'",
      "EXEC xp_instance_regwrite N'HKEY_LOCAL_MACHINE', "
      "N'Software\\Microsoft\\MSSQLServer\\MSSQLServer', N'LoginMode', REG_DWORD, -1",
      "EXEC xp_instance_regwrite N'HKEY_LOCAL_MACHINE', "
      "N'Software\\Microsoft\\MSSQLServer\\MSSQLServer', N'LoginMode', REG_BINARY, 2",
      "EXEC xp_instance_regwrite N'HKEY_LOCAL_MACHINE', "
      "N'Software\\Microsoft\\MSSQLServer\\MSSQLServer', N'LoginMode', REG_DWORD",
  };
  for (const char* sql : wrong)
    EXPECT_THAT(run(*sa, sql).error_numbers(), ElementsAre(22027)) << sql;
  // None of them changed the mode.
  EXPECT_EQ(shown(ok(*sa, kReadMode).rows()), (Rows{{"NULL"}}));
}

// The installer's way to mixed mode: write LoginMode 2, restart the service, go on. On Windows
// it restarts the service through the Service Control Manager; a test plays that by starting
// the server again on the same root with the same command line.
TEST_F(StandinLoginMode, TheModeTakesEffectWhenTheServerStartsAgain) {
  const EngineOptions windows_only = {.windows_authentication_only = true,
                                      .windows_logins = kWithAdministrator.windows_logins};
  restart(windows_only);
  {
    auto sa = administrator();
    ok(*sa, "CREATE LOGIN app WITH PASSWORD = N'App-Secret1', CHECK_POLICY = OFF");
    EXPECT_EQ(shown(ok(*sa, kWindowsOnly).rows()), (Rows{{"1"}}));
    ok(*sa, kSetMixed);
    // Written, but the running server keeps the mode it started with.
    EXPECT_EQ(shown(ok(*sa, kWindowsOnly).rows()), (Rows{{"1"}}));
    EXPECT_FALSE(app_gets_in());
  }
  // The stored mode wins over the command line's from now on.
  restart(windows_only);
  EXPECT_TRUE(app_gets_in());
  EXPECT_EQ(shown(ok(*administrator(), kWindowsOnly).rows()), (Rows{{"0"}}));

  // And back: Windows Authentication from the next start, although the command line says
  // nothing of it.
  ok(*administrator(), kSetWindowsOnly);
  EXPECT_TRUE(app_gets_in());
  restart();
  EXPECT_FALSE(app_gets_in());
  EXPECT_EQ(shown(ok(*administrator(), kWindowsOnly).rows()), (Rows{{"1"}}));
}

}  // namespace
}  // namespace standin::testing
