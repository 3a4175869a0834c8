// CREATE LOGIN, ALTER LOGIN, DROP LOGIN and ALTER SERVER ROLE; Windows' password policy on a
// machine that has one; Windows logins and a disabled sa in the catalog views.
#include "tests/standin_engine/engine_fixture.h"

namespace standin::testing {
namespace {

using ::testing::ElementsAre;
using Rows = std::vector<std::vector<std::string>>;

const std::string kNotComplex =
    "Password validation failed. The password does not meet Windows policy requirements because "
    "it is not complex enough.";
const std::string kTooShort =
    "Password validation failed. The password does not meet Windows policy requirements because "
    "it is too short.";

class StandinEngineLogins : public EngineTest {
 protected:
  void with_policy(Release release = Release::v2019) {
    EngineOptions options;
    options.password_policy = true;
    options.release = release;
    restart(options);
  }

  // The first error of a batch, or nothing.
  static std::optional<Message> first_error(const RecordingOutput& out) {
    auto errors = out.errors();
    if (errors.empty()) return std::nullopt;
    return errors.front();
  }

  bool can_log_in(const std::string& user, const std::string& password) {
    Engine::LoginRequest request;
    request.user = user;
    request.password = password;
    Message failure;
    return engine_->login(request, failure) != nullptr;
  }
};

TEST_F(StandinEngineLogins, ThePasswordPolicyRefusesWhatWindowsRefuses) {
  struct Case {
    bool policy;
    const char* sql;
    int error;  // 0: accepted
    std::string text;
  };
  const Case cases[] = {
      // Lower case only, seven letters: not complex.
      {true, "CREATE LOGIN pos WITH PASSWORD = N'wnqzpte'", 15118, kNotComplex},
      {true, "exec sp_addlogin 'pos', 'wnqzpte'", 15118, kNotComplex},
      {true, "CREATE LOGIN pos WITH PASSWORD = 'Ab1'", 15116, kTooShort},
      {true, "CREATE LOGIN pos WITH PASSWORD = ''", 15116, kTooShort},
      // Three classes but seven characters: complexity asks for eight.
      {true, "CREATE LOGIN pos WITH PASSWORD = 'Abcdef1'", 15118, kNotComplex},
      {true, "CREATE LOGIN pos WITH PASSWORD = 'abcdefg12'", 15118, kNotComplex},
      // The login's name, in any case, inside the password.
      {true, "CREATE LOGIN pos WITH PASSWORD = 'xPOS-2024'", 15118, kNotComplex},
      // Names shorter than three characters are not looked for.
      {true, "CREATE LOGIN ab WITH PASSWORD = 'xab-2024'", 0, ""},
      {true, "CREATE LOGIN pos WITH PASSWORD = 'Abcdefg1'", 0, ""},
      {true, "CREATE LOGIN pos WITH PASSWORD = 'abcdefg!1'", 0, ""},
      // Letters without case are a class of their own.
      {true, "CREATE LOGIN pos WITH PASSWORD = N'收银员abc123'", 0, ""},
      {true, "CREATE LOGIN pos WITH PASSWORD = N'wnqzpte', CHECK_POLICY = OFF", 0, ""},
      // A machine without the policy (a workgroup's default) takes anything.
      {false, "CREATE LOGIN pos WITH PASSWORD = N'wnqzpte'", 0, ""},
      {false, "exec sp_addlogin 'pos', ''", 0, ""},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.sql);
    if (each.policy) {
      with_policy();
    } else {
      restart();
    }
    auto sa = connect();
    run(*sa, "IF EXISTS (SELECT 1 FROM sys.server_principals WHERE name = 'pos') DROP LOGIN pos");
    run(*sa, "IF EXISTS (SELECT 1 FROM sys.server_principals WHERE name = 'ab') DROP LOGIN ab");
    auto error = first_error(run(*sa, each.sql));
    if (each.error == 0) {
      EXPECT_FALSE(error) << error->text;
      continue;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number, each.error);
    EXPECT_EQ(error->severity, 16);
    EXPECT_EQ(error->text, each.text);
  }
}

TEST_F(StandinEngineLogins, SqlServer2005WordsThePolicyRefusalWithoutWindows) {
  with_policy(Release::v2005);
  auto sa = connect();
  auto error = first_error(run(*sa, "CREATE LOGIN pos WITH PASSWORD = N'wnqzpte'"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text,
            "Password validation failed. The password does not meet policy requirements because "
            "it is not complex enough.");
}

TEST_F(StandinEngineLogins, NewPasswordsFollowTheLoginsOwnPolicySetting) {
  with_policy();
  auto sa = connect();
  ok(*sa, "CREATE LOGIN pos WITH PASSWORD = 'Abcdefg1'");
  EXPECT_THAT(run(*sa, "ALTER LOGIN pos WITH PASSWORD = 'weak'").error_numbers(),
              ElementsAre(15116));
  EXPECT_THAT(run(*sa, "exec sp_password NULL, 'weakweak', 'pos'").error_numbers(),
              ElementsAre(15118));
  ok(*sa, "ALTER LOGIN pos WITH CHECK_POLICY = OFF");
  ok(*sa, "ALTER LOGIN pos WITH PASSWORD = 'weak'");
  EXPECT_TRUE(can_log_in("pos", "weak"));
  // Policy on again: expiration follows unless the statement says otherwise.
  ok(*sa, "ALTER LOGIN pos WITH CHECK_POLICY = ON");
  EXPECT_EQ(ok(*sa,
               "SELECT is_policy_checked, is_expiration_checked FROM sys.sql_logins "
               "WHERE name = 'pos'")
                .shown_columns({"is_policy_checked", "is_expiration_checked"}),
            (Rows{{"1", "1"}}));
}

TEST_F(StandinEngineLogins, CreatedLoginsKeepTheirOptionsAcrossRestarts) {
  auto sa = connect();
  ok(*sa, "CREATE DATABASE shop");
  ok(*sa,
     "CREATE LOGIN [clerk] WITH PASSWORD = N'Clerk-2024', SID = "
     "0x0102030405060708090A0B0C0D0E0F10, DEFAULT_DATABASE = [shop], DEFAULT_LANGUAGE = "
     "us_english, CHECK_EXPIRATION = OFF, CHECK_POLICY = OFF");
  ok(*sa, "CREATE LOGIN [SHOP\\manager] FROM WINDOWS WITH DEFAULT_DATABASE = shop");
  ok(*sa, "ALTER LOGIN clerk DISABLE");
  restart();
  sa = connect();
  EXPECT_EQ(
      ok(*sa,
         "SELECT name, type, type_desc, default_database_name, is_disabled FROM "
         "sys.server_principals WHERE name <> 'sa'")
          .shown_columns({"name", "type", "type_desc", "default_database_name", "is_disabled"}),
      (Rows{{"clerk", "S", "SQL_LOGIN", "shop", "1"},
            {"SHOP\\manager", "U", "WINDOWS_LOGIN", "shop", "0"}}));
  EXPECT_EQ(ok(*sa, "SELECT name, is_policy_checked FROM sys.sql_logins").shown_columns({"name"}),
            (Rows{{"sa"}, {"clerk"}}));
  EXPECT_EQ(shown(ok(*sa, "SELECT SUSER_SID('clerk')").rows()),
            (Rows{{"0x0102030405060708090A0B0C0D0E0F10"}}));
  // Disabled, it cannot log in; enabled again, it can.
  EXPECT_FALSE(can_log_in("clerk", "Clerk-2024"));
  ok(*sa, "ALTER LOGIN clerk ENABLE");
  EXPECT_TRUE(can_log_in("clerk", "Clerk-2024"));
  // A Windows account has no SQL Server password to log in with.
  EXPECT_FALSE(can_log_in("SHOP\\manager", ""));

  ok(*sa, "ALTER LOGIN clerk WITH NAME = cashier");
  EXPECT_TRUE(can_log_in("cashier", "Clerk-2024"));
  ok(*sa, "DROP LOGIN cashier");
  EXPECT_FALSE(can_log_in("cashier", "Clerk-2024"));
}

TEST_F(StandinEngineLogins, LoginStatementsFailWithSqlServersErrors) {
  auto sa = connect();
  ok(*sa, "CREATE LOGIN pos WITH PASSWORD = 'Abcdefg1'");
  ok(*sa, "CREATE LOGIN [SHOP\\manager] FROM WINDOWS");
  auto pos = connect("pos", "Abcdefg1");
  struct Case {
    const char* sql;
    int number;
    int severity;
    std::string text;
  };
  const Case cases[] = {
      {"CREATE LOGIN POS WITH PASSWORD = 'x'", 15025, 16,
       "The server principal 'POS' already exists."},
      {"DROP LOGIN ghost", 15151, 16,
       "Cannot drop the login 'ghost', because it does not exist or you do not have permission."},
      {"ALTER LOGIN ghost DISABLE", 15151, 16,
       "Cannot alter the login 'ghost', because it does not exist or you do not have "
       "permission."},
      {"DROP LOGIN sa", 15405, 16, "Cannot use the special principal 'sa'."},
      {"DROP LOGIN pos", 15434, 16,
       "Could not drop login 'pos' as the user is currently logged in."},
      {"CREATE LOGIN x WITH PASSWORD = 'y', CHECK_POLICY = OFF, CHECK_EXPIRATION = ON", 15122, 16,
       "The CHECK_EXPIRATION option cannot be used when CHECK_POLICY is OFF."},
      {"CREATE LOGIN x WITH PASSWORD = 'Abcdefg1' MUST_CHANGE", 15128, 16,
       "The CHECK_POLICY and CHECK_EXPIRATION options cannot be turned OFF when MUST_CHANGE is "
       "ON."},
      {"CREATE LOGIN x WITH PASSWORD = 'y', SID = 0x0102", 15419, 16,
       "Supplied parameter sid should be binary(16)."},
      {"CREATE LOGIN manager FROM WINDOWS", 15407, 16,
       "'manager' is not a valid Windows NT name. Give the complete name: <domain\\username>."},
      {"CREATE LOGIN [SHOP\\x] WITH PASSWORD = 'y'", 15006, 16,
       "'SHOP\\x' is not a valid name because it contains invalid characters."},
      {"ALTER LOGIN [SHOP\\manager] WITH PASSWORD = 'y'", 15080, 16,
       "Cannot use parameter PASSWORD for a Windows login."},
      {"ALTER LOGIN pos WITH NAME = sa", 15025, 16, "The server principal 'sa' already exists."},
      {"ALTER LOGIN sa WITH NAME = root", 15405, 16, "Cannot use the special principal 'sa'."},
      {"ALTER SERVER ROLE cashiers ADD MEMBER pos", 15151, 16,
       "Cannot alter the server role 'cashiers', because it does not exist or you do not have "
       "permission."},
      {"ALTER SERVER ROLE sysadmin ADD MEMBER ghost", 15151, 16,
       "Cannot add the principal 'ghost', because it does not exist or you do not have "
       "permission."},
      {"ALTER SERVER ROLE sysadmin DROP MEMBER sa", 15405, 16,
       "Cannot use the special principal 'sa'."},
      {"CREATE LOGIN x WITH PASSWORD = 'y' HASHED", 102, 15, "Incorrect syntax near 'HASHED'."},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.sql);
    auto out = run(*sa, each.sql);
    auto error = first_error(out);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number, each.number);
    EXPECT_EQ(error->severity, each.severity);
    EXPECT_EQ(error->text, each.text);
    EXPECT_TRUE(out.dones().back().error);
  }
}

TEST_F(StandinEngineLogins, ServerRoleMembershipFromTwoThousandTwelveOn) {
  auto sa = connect();
  ok(*sa, "CREATE LOGIN admin2 WITH PASSWORD = 'Abcdefg1'");
  auto member = [&] {
    return shown(ok(*sa, "SELECT IS_SRVROLEMEMBER('sysadmin', 'admin2')").rows());
  };
  EXPECT_EQ(member(), (Rows{{"0"}}));
  ok(*sa, "ALTER SERVER ROLE sysadmin ADD MEMBER admin2");
  EXPECT_EQ(member(), (Rows{{"1"}}));
  auto admin2 = connect("admin2", "Abcdefg1");
  EXPECT_EQ(shown(ok(*admin2, "SELECT IS_SRVROLEMEMBER('sysadmin')").rows()), (Rows{{"1"}}));
  ok(*sa, "ALTER SERVER ROLE [sysadmin] DROP MEMBER [admin2]");
  EXPECT_EQ(member(), (Rows{{"0"}}));

  // SQL Server 2008 R2 does not have the statement: sp_addsrvrolemember is its way.
  EngineOptions r2;
  r2.release = Release::v2008R2;
  admin2.reset();
  sa.reset();
  restart(r2);
  sa = connect();
  EXPECT_THAT(run(*sa, "ALTER SERVER ROLE sysadmin ADD MEMBER admin2").error_numbers(),
              ElementsAre(102));
  ok(*sa, "exec sp_addsrvrolemember 'admin2', 'sysadmin'");
  EXPECT_EQ(member(), (Rows{{"1"}}));
}

TEST_F(StandinEngineLogins, WindowsAdministratorsAndADisabledSaAreInTheCatalog) {
  auto sa = connect();
  ok(*sa,
     "CREATE LOGIN keeper WITH PASSWORD = 'Abcdefg1'\nALTER SERVER ROLE sysadmin ADD "
     "MEMBER keeper");
  sa.reset();
  EngineOptions options;
  options.sa_disabled = true;
  options.windows_logins = {{"SHOP\\Administrator", "Admin-2024"}};
  restart(options);
  EXPECT_FALSE(can_log_in("sa", kSaPassword));
  auto keeper = connect("keeper", "Abcdefg1");
  EXPECT_EQ(
      ok(*keeper,
         "SELECT name, type, type_desc, is_disabled FROM sys.server_principals WHERE "
         "name IN ('sa', 'SHOP\\Administrator')")
          .shown_columns({"name", "type", "type_desc", "is_disabled"}),
      (Rows{{"sa", "S", "SQL_LOGIN", "1"}, {"SHOP\\Administrator", "U", "WINDOWS_LOGIN", "0"}}));
  EXPECT_EQ(shown(ok(*keeper,
                     "SELECT IS_SRVROLEMEMBER('sysadmin', 'SHOP\\Administrator'), isntname FROM "
                     "master.dbo.syslogins WHERE name = 'SHOP\\Administrator'")
                      .rows()),
            (Rows{{"1", "1"}}));
  // The same server started without those options has sa back and keeps the account.
  keeper.reset();
  restart();
  EXPECT_TRUE(can_log_in("sa", kSaPassword));
}

TEST_F(StandinEngineLogins, ALoginWithoutRightsSeesOnlyItsOwnSessionAndLogin) {
  auto sa = connect();
  ok(*sa, "exec sp_addlogin 'clerk', 'pw'");
  auto clerk = connect("clerk", "pw");
  auto sessions = [&](Connection& connection, const char* sql) {
    std::vector<std::string> logins;
    for (const auto& row : shown(ok(connection, sql).rows())) logins.push_back(row.front());
    return logins;
  };
  const char* sysprocesses = "SELECT loginame FROM master..sysprocesses ORDER BY spid";
  EXPECT_THAT(sessions(*clerk, sysprocesses), ElementsAre("clerk"));
  EXPECT_THAT(sessions(*sa, sysprocesses), ElementsAre("sa", "clerk"));
  EXPECT_EQ(ok(*clerk, "exec sp_who").shown_columns({"loginame"}), (Rows{{"clerk"}}));
  EXPECT_EQ(shown(ok(*clerk, "SELECT IS_SRVROLEMEMBER('sysadmin')").rows()), (Rows{{"0"}}));
  // Of the other logins it sees only the system ones.
  ok(*sa, "CREATE LOGIN other WITH PASSWORD = 'Abcdefg1'");
  EXPECT_EQ(shown(ok(*clerk,
                     "SELECT IS_SRVROLEMEMBER('sysadmin', 'other'), "
                     "IS_SRVROLEMEMBER('sysadmin', 'sa')")
                      .rows()),
            (Rows{{"NULL", "1"}}));
  for (const char* view : {"master.dbo.syslogins", "sys.server_principals", "sys.sql_logins"}) {
    EXPECT_THAT(sessions(*clerk, (std::string("SELECT name FROM ") + view).c_str()),
                ElementsAre("sa", "clerk"))
        << view;
    EXPECT_THAT(sessions(*sa, (std::string("SELECT name FROM ") + view).c_str()),
                ElementsAre("sa", "clerk", "other"))
        << view;
  }

  // Its own password it may change, giving the old one.
  EXPECT_THAT(run(*clerk, "ALTER LOGIN clerk WITH PASSWORD = 'new'").error_numbers(),
              ElementsAre(15151));
  EXPECT_THAT(
      run(*clerk, "ALTER LOGIN clerk WITH PASSWORD = 'new' OLD_PASSWORD = 'wrong'").error_numbers(),
      ElementsAre(15151));
  ok(*clerk, "ALTER LOGIN clerk WITH PASSWORD = 'new' OLD_PASSWORD = 'pw'");
  EXPECT_TRUE(can_log_in("clerk", "new"));
}

}  // namespace
}  // namespace standin::testing
