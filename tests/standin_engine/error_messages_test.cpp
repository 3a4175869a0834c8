// SQL Server's errors for what goes wrong: numbers, severities, texts and procedure names.
#include <filesystem>

#include "tests/standin_engine/engine_fixture.h"

namespace standin::testing {
namespace {

using ::testing::ElementsAre;

struct Expected {
  int number;
  int severity;
  std::string text;
};

struct ErrorCase {
  const char* title;
  std::vector<std::string> setup;  // run as sa first, each must succeed
  std::string sql;
  std::vector<Expected> errors;
  std::string procedure;  // of the first error
};

class StandinEngineErrors : public EngineTest {
 protected:
  void SetUp() override {
    make_template("tpl.dat");
    std::filesystem::create_directories(file("data"));
    write_file("notbackup.dat", "this is not a backup\n");
  }

  void check(const RecordingOutput& out, const std::vector<Expected>& expected,
             const std::string& title) {
    auto errors = out.errors();
    ASSERT_EQ(errors.size(), expected.size())
        << title << ": " << ::testing::PrintToString(out.message_texts());
    for (std::size_t i = 0; i < errors.size(); ++i) {
      EXPECT_EQ(errors[i].number, expected[i].number) << title;
      EXPECT_EQ(errors[i].severity, expected[i].severity) << title << " " << errors[i].number;
      EXPECT_EQ(errors[i].text, expected[i].text) << title;
    }
    ASSERT_FALSE(out.dones().empty()) << title;
    EXPECT_TRUE(out.dones().back().error) << title;
  }
};

const std::string kTerminated = "RESTORE DATABASE is terminating abnormally.";

TEST_F(StandinEngineErrors, StatementsAnswerWithSqlServersErrors) {
  const std::vector<ErrorCase> cases = {
      {"existing login",
       {},
       "exec sp_addlogin 'sa', 'x'",
       {{15025, 16, "The server principal 'sa' already exists."}},
       "sp_addlogin"},
      // @sid is varbinary(16): shorter is refused, longer loses its end on the way in.
      {"sid of fewer than 16 bytes",
       {},
       "exec sp_addlogin 'short_sid', 'pw', @sid = 0x0102",
       {{15419, 16, "Supplied parameter sid should be binary(16)."}},
       "sp_addlogin"},
      {"sid of another login",
       {"exec sp_addlogin 'first', 'pw', @sid = 0x000102030405060708090A0B0C0D0E0F"},
       "exec sp_addlogin 'second', 'pw', 'master', NULL, 0x000102030405060708090A0B0C0D0E0FFF",
       {{15433, 16, "Supplied parameter sid is in use."}},
       "sp_addlogin"},
      {"drop unknown login",
       {},
       "dbo.sp_droplogin nobody",
       {{15007, 16, "'nobody' is not a valid login or you do not have permission."}},
       "sp_droplogin"},
      {"role for unknown login",
       {},
       "master.dbo.sp_addsrvrolemember N'nobody', sysadmin",
       {{15007, 16, "'nobody' is not a valid login or you do not have permission."}},
       "sp_addsrvrolemember"},
      {"unknown role",
       {},
       "sp_addsrvrolemember N'sa', [no role]",
       {{15402, 16, "'no role' is not a fixed server role."}},
       "sp_addsrvrolemember"},
      {"default to unknown database",
       {},
       "execute dbo.sp_defaultdb N'sa', N'nodb'",
       {{15010, 16,
         "The database 'nodb' does not exist. Supply a valid database name. To see available "
         "databases, use "
         "sys.databases."}},
       "sp_defaultdb"},
      {"too many arguments",
       {},
       "exec sp_droplogin 'a', 'b'",
       {{8144, 16, "Procedure or function sp_droplogin has too many arguments specified."}},
       "sp_droplogin"},
      {"unknown procedure",
       {},
       "exec dbo.sp_nothing 1",
       {{2812, 16, "Could not find stored procedure 'dbo.sp_nothing'."}},
       ""},
      {"database exists",
       {},
       "CREATE DATABASE MASTER",
       {{1801, 16, "Database 'MASTER' already exists. Choose a different database name."}},
       ""},
      {"missing folder",
       {},
       "CREATE DATABASE x ON PRIMARY (NAME = N'x_Data', FILENAME = N'D:\\nowhere\\x_Data.MDF') LOG "
       "ON "
       "(NAME = N'x_Log', FILENAME = N'D:\\nowhere\\x_Log.LDF')",
       {{5133, 16,
         "Directory lookup for the file \"D:\\nowhere\\x_Data.MDF\" failed with the operating "
         "system error 3(The system cannot find the path specified.)."},
        {1802, 16,
         "CREATE DATABASE failed. Some file names listed could not be created. Check related "
         "errors."}},
       ""},
      {"file already there",
       {"CREATE DATABASE a1 ON (NAME = a1, FILENAME = 'c:\\data\\a1.mdf')"},
       "CREATE DATABASE a2 ON (NAME = a2, FILENAME = 'c:\\data\\a1.mdf')",
       {{5170, 16,
         "Cannot create file 'c:\\data\\a1.mdf' because it already exists. Change the file path or "
         "the file name, "
         "and retry the operation."},
        {1802, 16,
         "CREATE DATABASE failed. Some file names listed could not be created. Check related "
         "errors."}},
       ""},
      {"drop unknown database",
       {},
       "DROP DATABASE nodb",
       {{3701, 11,
         "Cannot drop the database 'nodb', because it does not exist or you do not have "
         "permission."}},
       ""},
      {"drop a system database",
       {},
       "DROP DATABASE msdb",
       {{3708, 16, "Cannot drop the database 'msdb' because it is a system database."}},
       ""},
      {"restore from a missing file",
       {},
       "RESTORE DATABASE r FROM DISK = N'c:\\missing.bak'",
       {{3201, 16,
         "Cannot open backup device 'c:\\missing.bak'. Operating system error 2(The system cannot "
         "find the file "
         "specified.)."},
        {3013, 16, kTerminated}},
       ""},
      {"restore from a file that is no backup",
       {},
       "RESTORE DATABASE r FROM DISK = N'c:\\notbackup.dat'",
       {{3241, 16,
         "The media family on device 'c:\\notbackup.dat' is incorrectly formed. SQL Server cannot "
         "process this media "
         "family."},
        {3013, 16, kTerminated}},
       ""},
      {"move of an unknown logical file",
       {},
       "RESTORE DATABASE r FROM DISK = N'c:\\tpl.dat' WITH MOVE 'wrong_data' TO "
       "N'D:\\data\\r.mdf', "
       "MOVE 'verava9_log' TO N'D:\\data\\r.ldf'",
       {{3234, 16,
         "Logical file 'wrong_data' is not part of database 'r'. Use RESTORE FILELISTONLY to list "
         "the logical file "
         "names."},
        {3013, 16, kTerminated}},
       ""},
      {"restore over another database without REPLACE",
       {"CREATE DATABASE other"},
       "RESTORE DATABASE other FROM DISK = N'c:\\tpl.dat' WITH MOVE 'verava9_data' TO "
       "N'D:\\data\\o.mdf', "
       "MOVE 'verava9_log' TO N'D:\\data\\o.ldf'",
       {{3154, 16,
         "The backup set holds a backup of a database other than the existing 'other' database."},
        {3013, 16, kTerminated}},
       ""},
      {"restore onto the files of another database",
       {"CREATE DATABASE holder ON (NAME = h, FILENAME = 'c:\\tpl\\tpl.mdf') LOG ON (NAME = hl, "
        "FILENAME = "
        "'c:\\tpl\\tpl.ldf')"},
       "RESTORE DATABASE r2 FROM DISK = N'c:\\tpl.dat'",
       {{1834, 16,
         "The file 'c:\\tpl\\tpl.mdf' cannot be overwritten.  It is being used by database "
         "'holder'."},
        {3156, 16,
         "File 'verava9_data' cannot be restored to 'c:\\tpl\\tpl.mdf'. Use WITH MOVE to identify "
         "a valid location for "
         "the file."},
        {1834, 16,
         "The file 'c:\\tpl\\tpl.ldf' cannot be overwritten.  It is being used by database "
         "'holder'."},
        {3156, 16,
         "File 'verava9_log' cannot be restored to 'c:\\tpl\\tpl.ldf'. Use WITH MOVE to identify a "
         "valid location for "
         "the file."},
        {3119, 16,
         "Problems were identified while planning for the RESTORE statement. Previous messages "
         "provide details."},
        {3013, 16, kTerminated}},
       ""},
      {"use of a missing database",
       {},
       "USE nodb",
       {{911, 16, "Database 'nodb' does not exist. Make sure that the name is entered correctly."}},
       ""},
      {"missing table",
       {},
       "select * from master.dbo.nosuch",
       {{208, 16, "Invalid object name 'master.dbo.nosuch'."}},
       ""},
      {"missing column",
       {},
       "select nosuch from sysdatabases",
       {{207, 16, "Invalid column name 'nosuch'."}},
       ""},
      {"syntax", {}, "select 1 +", {{102, 15, "Incorrect syntax near '+'."}}, ""},
      {"keyword out of place",
       {},
       "select * from",
       {{156, 15, "Incorrect syntax near the keyword 'from'."}},
       ""},
      {"unclosed string",
       {},
       "select 'abc",
       {{105, 15, "Unclosed quotation mark after the character string 'abc'."}},
       ""},
      {"name too long",
       {},
       "CREATE DATABASE [" + std::string(129, 'n') + "]",
       {{103, 15,
         "The identifier that starts with '" + std::string(128, 'n') +
             "' is too long. Maximum length is 128."}},
       ""},
      {"undeclared variable",
       {},
       "select @P1",
       {{137, 15, "Must declare the scalar variable \"@P1\"."}},
       ""},
      {"create database in a transaction",
       {},
       "BEGIN TRAN CREATE DATABASE t1",
       {{226, 16, "CREATE DATABASE statement not allowed within multi-statement transaction."}},
       ""},
      {"commit without begin",
       {},
       "COMMIT",
       {{3902, 16, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."}},
       ""},
  };
  for (const auto& each : cases) {
    auto sa = connect();
    for (const auto& setup : each.setup) ok(*sa, setup);
    auto out = run(*sa, each.sql);
    check(out, each.errors, each.title);
    if (!out.errors().empty()) {
      EXPECT_EQ(out.errors()[0].procedure, each.procedure) << each.title;
    }
  }
}

TEST_F(StandinEngineErrors, OnlySysadminMembersManageLoginsAndDatabases) {
  auto sa = connect();
  ok(*sa, "exec sp_addlogin 'clerk', 'pw'\nCREATE DATABASE shop");
  auto clerk = connect("clerk", "pw");
  const std::vector<ErrorCase> cases = {
      {"add login",
       {},
       "exec sp_addlogin 'x', 'y'",
       {{15247, 16, "User does not have permission to perform this action."}}},
      {"drop login",
       {},
       "dbo.sp_droplogin sa",
       {{15247, 16, "User does not have permission to perform this action."}}},
      {"role",
       {},
       "dbo.sp_addsrvrolemember N'clerk', sysadmin",
       {{15247, 16, "User does not have permission to perform this action."}}},
      {"create database",
       {},
       "CREATE DATABASE mine",
       {{262, 14, "CREATE DATABASE permission denied in database 'master'."}}},
      {"drop database",
       {},
       "DROP DATABASE shop",
       {{3701, 11,
         "Cannot drop the database 'shop', because it does not exist or you do not have "
         "permission."}}},
      {"restore",
       {},
       "RESTORE DATABASE shop FROM DISK = N'c:\\tpl.dat' WITH REPLACE",
       {{3110, 14, "User does not have permission to RESTORE database 'shop'."},
        {3013, 16, kTerminated}}},
      {"backup",
       {},
       "BACKUP DATABASE shop TO DISK = N'c:\\shop.bak'",
       {{262, 14, "BACKUP DATABASE permission denied in database 'shop'."},
        {3013, 16, "BACKUP DATABASE is terminating abnormally."}}},
      {"create login",
       {},
       "CREATE LOGIN x WITH PASSWORD = 'y'",
       {{15247, 16, "User does not have permission to perform this action."}}},
      {"drop login",
       {},
       "DROP LOGIN sa",
       {{15151, 16,
         "Cannot drop the login 'sa', because it does not exist or you do not have permission."}}},
      {"another's password",
       {},
       "ALTER LOGIN sa WITH PASSWORD = 'y'",
       {{15151, 16,
         "Cannot alter the login 'sa', because it does not exist or you do not have "
         "permission."}}},
      {"server role",
       {},
       "ALTER SERVER ROLE sysadmin ADD MEMBER clerk",
       {{15151, 16,
         "Cannot alter the server role 'sysadmin', because it does not exist or you do not have "
         "permission."}}},
      {"file check",
       {},
       "exec master.dbo.xp_fileexist N'c:\\'",
       {{229, 14,
         "The EXECUTE permission was denied on the object 'xp_fileexist', database "
         "'mssqlsystemresource', schema 'sys'."}}},
  };
  for (const auto& each : cases) check(run(*clerk, each.sql), each.errors, each.title);
  // A login may still choose its own default database and move into one.
  ok(*clerk, "exec dbo.sp_defaultdb N'clerk', N'shop'\nuse shop");
}

TEST_F(StandinEngineErrors, DatabasesAndLoginsInUseCannotBeDroppedOrRestored) {
  auto sa = connect();
  ok(*sa, "exec sp_addlogin 'clerk', 'pw'\nCREATE DATABASE shop");
  auto clerk = connect("clerk", "pw", "shop");
  const std::string restore =
      "RESTORE DATABASE shop FROM DISK = N'c:\\tpl.dat' WITH REPLACE, MOVE 'verava9_data' TO "
      "N'D:\\data\\s.mdf', "
      "MOVE 'verava9_log' TO N'D:\\data\\s.ldf'";
  check(run(*sa, "DROP DATABASE shop"),
        {{3702, 16, "Cannot drop database \"shop\" because it is currently in use."}}, "drop");
  check(run(*sa, restore),
        {{3101, 16, "Exclusive access could not be obtained because the database is in use."},
         {3013, 16, kTerminated}},
        "restore");
  check(run(*sa, "dbo.sp_droplogin clerk"),
        {{15434, 16, "Could not drop login 'clerk' as the user is currently logged in."}},
        "drop login");

  clerk.reset();
  ok(*sa, restore);
  ok(*sa, "dbo.sp_droplogin clerk\nDROP DATABASE shop");
  EXPECT_FALSE(std::filesystem::exists(file("data/s.mdf")));
}

TEST_F(StandinEngineErrors, RefusedLoginsAnswerLikeSqlServer) {
  auto sa = connect();
  ok(*sa, "CREATE DATABASE gone\nexec sp_addlogin 'homeless', 'pw', 'gone'\nDROP DATABASE gone");
  struct LoginCase {
    std::string user, password, database;
    std::vector<Expected> expected;
  };
  const std::vector<LoginCase> cases = {
      {"sa", "wrong", "", {{18456, 14, "Login failed for user 'sa'."}}},
      {"sa",
       "sa-secret1",
       "",
       {{18456, 14, "Login failed for user 'sa'."}}},  // passwords keep their case
      {"nobody", "x", "", {{18456, 14, "Login failed for user 'nobody'."}}},
      {"sa",
       kSaPassword,
       "nodb",
       {{4060, 11, "Cannot open database \"nodb\" requested by the login. The login failed."},
        {18456, 14, "Login failed for user 'sa'."}}},
      {"homeless",
       "pw",
       "",
       {{4064, 11, "Cannot open user default database. Login failed."},
        {18456, 14, "Login failed for user 'homeless'."}}},
  };
  for (const auto& each : cases) {
    Engine::LoginRequest request{each.user, each.password, each.database, "host", "program", false};
    std::vector<Message> failures;
    EXPECT_EQ(engine_->login_with_messages(request, failures), nullptr) << each.user;
    ASSERT_EQ(failures.size(), each.expected.size()) << each.user;
    for (std::size_t i = 0; i < failures.size(); ++i) {
      EXPECT_EQ(failures[i].number, each.expected[i].number);
      EXPECT_EQ(failures[i].severity, each.expected[i].severity);
      EXPECT_EQ(failures[i].state, 1);
      EXPECT_EQ(failures[i].text, each.expected[i].text);
    }
    Message single;
    EXPECT_EQ(engine_->login(request, single), nullptr);
    EXPECT_EQ(single.number, each.expected.front().number);
  }
  EXPECT_NE(connect("SA", kSaPassword), nullptr);  // login names ignore case
}

}  // namespace
}  // namespace standin::testing
