// What the installer asks before it removes anything: the template as the server reads it
// (RESTORE FILELISTONLY and HEADERONLY), whether a folder exists (xp_fileexist), whether the
// server takes SQL Server logins, and which databases a login owns; and the copy it makes of
// the old database (BACKUP ... WITH COPY_ONLY, INIT) and puts back (RESTORE ... WITH REPLACE).
#include <filesystem>

#include "tests/standin_engine/engine_fixture.h"

namespace standin::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Rows = std::vector<std::vector<std::string>>;

class StandinEngineChecks : public EngineTest {
 protected:
  void SetUp() override { std::filesystem::create_directories(file("data")); }

  std::vector<std::string> column_names(const RecordingOutput& out) {
    std::vector<std::string> names;
    for (const auto& column : out.last_columns()) names.push_back(column.name);
    return names;
  }
};

TEST_F(StandinEngineChecks, BackupListingsHaveSqlServersColumns) {
  make_template("tpl.dat");
  auto sa = connect();
  auto files = rpc(*sa, "sp_executesql",
                   {{"", std::string("RESTORE FILELISTONLY FROM DISK = @P1")},
                    {"", std::string("@P1 nvarchar(10)")},
                    {"@P1", std::string("c:\\tpl.dat")}});
  ASSERT_FALSE(files.any_error()) << files.errors()[0].text;
  EXPECT_THAT(column_names(files),
              ElementsAre("LogicalName", "PhysicalName", "Type", "FileGroupName", "Size", "MaxSize",
                          "FileID", "CreateLSN", "DropLSN", "UniqueID", "ReadOnlyLSN",
                          "ReadWriteLSN", "BackupSizeInBytes", "SourceBlockSize", "FileGroupID",
                          "LogGroupGUID", "DifferentialBaseLSN", "DifferentialBaseGUID",
                          "IsReadOnly", "IsPresent", "TDEThumbprint", "SnapshotURL"));
  EXPECT_EQ(files.shown_columns({"LogicalName", "PhysicalName", "Type", "IsPresent"}),
            (Rows{{"verava9_data", "c:\\tpl\\tpl.mdf", "D", "1"},
                  {"verava9_log", "c:\\tpl\\tpl.ldf", "L", "1"}}));
  using Type = Column::Type;
  std::vector<Type> types;
  for (const auto& column : files.last_columns()) types.push_back(column.type);
  EXPECT_THAT(types, ElementsAre(Type::NVarChar, Type::NVarChar, Type::Char, Type::NVarChar,
                                 Type::Numeric, Type::Numeric, Type::BigInt, Type::Numeric,
                                 Type::Numeric, Type::UniqueIdentifier, Type::Numeric,
                                 Type::Numeric, Type::BigInt, Type::Int, Type::Int,
                                 Type::UniqueIdentifier, Type::Numeric, Type::UniqueIdentifier,
                                 Type::Bit, Type::Bit, Type::VarBinary, Type::NVarChar));

  ok(*sa, "BACKUP DATABASE master TO DISK = N'c:\\tpl.dat' WITH NAME = N'第二', COPY_ONLY");
  auto header = ok(*sa, "RESTORE HEADERONLY FROM DISK = N'c:\\tpl.dat'");
  std::vector<std::string> names = column_names(header);
  ASSERT_EQ(names.size(), 56u);
  EXPECT_THAT(
      std::vector<std::string>(names.begin(), names.begin() + 10),
      ElementsAre("BackupName", "BackupDescription", "BackupType", "ExpirationDate", "Compressed",
                  "Position", "DeviceType", "UserName", "ServerName", "DatabaseName"));
  EXPECT_EQ(names[43], "IsCopyOnly");
  EXPECT_EQ(names[55], "EncryptorType");
  EXPECT_EQ(header.shown_columns({"BackupName", "Position", "DatabaseName", "UserName",
                                  "IsCopyOnly", "BackupTypeDescription", "RecoveryModel"}),
            (Rows{{"NULL", "1", "tpl", "sa", "0", "Database", "FULL"},
                  {"第二", "2", "master", "sa", "1", "Database", "FULL"}}));
}

TEST_F(StandinEngineChecks, ListingsOfWhatIsNoBackupFailAsOnSqlServer) {
  write_file("notes.txt", "not a backup at all");
  std::filesystem::create_directories(file("folder"));
  auto sa = connect();
  struct Case {
    const char* path;
    std::vector<int> numbers;
    const char* first_text;
  };
  const Case cases[] = {
      {"c:\\notes.txt",
       {3241, 3013},
       "The media family on device 'c:\\notes.txt' is incorrectly formed. SQL Server cannot "
       "process this media family."},
      {"c:\\missing.bak",
       {3201, 3013},
       "Cannot open backup device 'c:\\missing.bak'. Operating system error 2(The system cannot "
       "find the file specified.)."},
      {"c:\\nowhere\\x.bak",
       {3201, 3013},
       "Cannot open backup device 'c:\\nowhere\\x.bak'. Operating system error 3(The system "
       "cannot find the path specified.)."},
      {"c:\\folder",
       {3201, 3013},
       "Cannot open backup device 'c:\\folder'. Operating system error 5(Access is denied.)."},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.path);
    auto files = run(*sa, std::string("RESTORE FILELISTONLY FROM DISK = N'") + each.path + "'");
    EXPECT_EQ(files.error_numbers(), each.numbers);
    ASSERT_EQ(files.errors().size(), 2u);
    EXPECT_EQ(files.errors()[0].text, each.first_text);
    EXPECT_EQ(files.errors()[1].text, "RESTORE FILELIST is terminating abnormally.");
    auto header = run(*sa, std::string("RESTORE HEADERONLY FROM DISK = N'") + each.path + "'");
    EXPECT_EQ(header.error_numbers(), each.numbers);
    ASSERT_EQ(header.errors().size(), 2u);
    EXPECT_EQ(header.errors()[1].text, "RESTORE HEADERONLY is terminating abnormally.");
  }
}

TEST_F(StandinEngineChecks, FileExistTellsFilesFoldersAndParents) {
  write_file("data/x.mdf", "x");
  auto sa = connect();
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"c:\\data\\x.mdf", {"1", "0", "1"}},   {"C:\\data", {"0", "1", "1"}},
      {"c:\\data\\", {"0", "1", "1"}},        {"c:\\data\\none.mdf", {"0", "0", "1"}},
      {"c:\\nowhere\\none", {"0", "0", "0"}}, {"c:\\", {"0", "1", "1"}},
      {"data\\x.mdf", {"0", "0", "0"}},       {"c:\\..\\..\\etc", {"0", "0", "0"}},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    auto out = ok(*sa, std::string("exec master.dbo.xp_fileexist N'") + path + "'");
    EXPECT_THAT(column_names(out),
                ElementsAre("File Exists", "File is a Directory", "Parent Directory Exists"));
    EXPECT_EQ(shown(out.rows()), (Rows{expected}));
  }
  // Without EXEC at the start of a batch, and through RPC with an OUTPUT parameter.
  EXPECT_EQ(shown(ok(*sa, "master..xp_fileexist 'c:\\data'").rows()), (Rows{{"0", "1", "1"}}));
  auto output = rpc(*sa, "master.dbo.xp_fileexist",
                    {{"", std::string("c:\\data\\x.mdf")}, {"", std::int64_t{0}, true}});
  EXPECT_FALSE(output.any_error());
  EXPECT_TRUE(output.rows().empty());
  ASSERT_EQ(output.return_values().size(), 1u);
  EXPECT_EQ(show(output.return_values()[0].value), "1");
  EXPECT_THAT(run(*sa, "exec xp_fileexist").error_numbers(), ElementsAre(22027));
  // The path as a parameter, as a session may send it.
  auto bound = rpc(*sa, "sp_executesql",
                   {{"", std::string("exec master.dbo.xp_fileexist @P1")},
                    {"", std::string("@P1 nvarchar(20)")},
                    {"@P1", std::string("c:\\data\\x.mdf")}});
  EXPECT_EQ(shown(bound.rows()), (Rows{{"1", "0", "1"}}));
}

TEST_F(StandinEngineChecks, FileExistAnswersThroughAnOutputVariable) {
  write_file("data/x.mdf", "x");
  auto sa = connect();
  auto batch = ok(*sa,
                  "DECLARE @exists int, @path nvarchar(40) = N'c:\\data\\x.mdf'\n"
                  "EXEC master.dbo.xp_fileexist @path, @exists OUTPUT\n"
                  "SELECT @exists, @path\n"
                  "SET @path = N'c:\\data\\none.mdf'\n"
                  "EXEC master.dbo.xp_fileexist @path, @file_exists = @exists OUTPUT\n"
                  "SELECT @exists");
  EXPECT_EQ(shown(batch.rows()), (Rows{{"1", "c:\\data\\x.mdf"}, {"0"}}));
  auto bound = rpc(*sa, "sp_executesql",
                   {{"", std::string("exec master.dbo.xp_fileexist @P1, @P2 OUTPUT")},
                    {"", std::string("@P1 nvarchar(20),@P2 int OUTPUT")},
                    {"@P1", std::string("c:\\data\\x.mdf")},
                    {"@P2", std::int64_t{0}, true}});
  EXPECT_FALSE(bound.any_error());
  EXPECT_TRUE(bound.rows().empty());
  ASSERT_EQ(bound.return_values().size(), 1u);
  EXPECT_EQ(show(bound.return_values()[0].value), "1");

  const std::pair<const char*, int> refused[] = {
      {"EXEC master.dbo.xp_fileexist N'c:\\x', 1 OUTPUT", 179},
      {"SET @nowhere = 1", 137},
      {"DECLARE @a int DECLARE @a int", 134},
  };
  for (const auto& [sql, number] : refused)
    EXPECT_THAT(run(*sa, sql).error_numbers(), ElementsAre(number)) << sql;
  EXPECT_EQ(
      shown(ok(*sa, "DECLARE @short nvarchar(3) SET @short = N'abcdef' SELECT @short").rows()),
      (Rows{{"abc"}}));
}

// Who gets in by which way: SQL Server logins by password (not in Windows Authentication
// mode, sa not when disabled), Windows logins only as integrated logins, whose password the
// TDS side has already checked.
TEST_F(StandinEngineChecks, WindowsAuthenticationModeRefusesSqlLogins) {
  const char* property = "select serverproperty('IsIntegratedSecurityOnly')";
  {
    auto sa = connect();
    EXPECT_EQ(shown(ok(*sa, std::string(property) + ", serverproperty('ProductVersion'), "
                                                    "serverproperty('Edition')")
                        .rows()),
              (Rows{{"0", "15.0.2000.5", "Developer Edition (64-bit)"}}));
    ok(*sa, "exec sp_addlogin 'app', 'pw'");
  }
  struct Server {
    const char* what;
    EngineOptions options;
  };
  const std::vector<WindowsLogin> administrators = {{"POS\\admin", "Adm1n-pw"}};
  const Server servers[] = {
      {"mixed", {.windows_logins = administrators}},
      {"Windows only", {.windows_authentication_only = true, .windows_logins = administrators}},
      {"sa disabled", {.sa_disabled = true, .windows_logins = administrators}},
  };
  struct Attempt {
    const char* user;
    const char* password;
    bool integrated;
    bool in_mixed, in_windows_only, in_sa_disabled;
  };
  const Attempt attempts[] = {
      {"sa", kSaPassword, false, true, false, false},
      {"app", "pw", false, true, false, true},
      {"app", "wrong", false, false, false, false},
      {"POS\\admin", "", true, true, true, true},
      {"pos\\ADMIN", "", true, true, true, true},
      {"POS\\admin", "", false, false, false, false},  // no SQL password opens a Windows login
      {"sa", "", true, false, false, false},           // nor integrated one a SQL login
      {"POS\\nobody", "", true, false, false, false},
  };
  for (const Server& server : servers) {
    engine_.reset();
    engine_ = make_engine(root_, kSaPassword, server.options);
    for (const Attempt& attempt : attempts) {
      SCOPED_TRACE(::testing::Message()
                   << server.what << ": " << attempt.user << " integrated " << attempt.integrated);
      Engine::LoginRequest request;
      request.user = attempt.user;
      request.password = attempt.password;
      request.integrated = attempt.integrated;
      std::vector<Message> failures;
      auto connection = engine_->login_with_messages(request, failures);
      bool expected = server.options.windows_authentication_only ? attempt.in_windows_only
                      : server.options.sa_disabled               ? attempt.in_sa_disabled
                                                                 : attempt.in_mixed;
      EXPECT_EQ(connection != nullptr, expected);
      if (expected) {
        EXPECT_EQ(shown(ok(*connection,
                           std::string(property) + ", is_srvrolemember('sysadmin'), system_user")
                            .rows())[0][0],
                  server.options.windows_authentication_only ? "1" : "0");
        continue;
      }
      ASSERT_EQ(failures.size(), 1u);
      EXPECT_EQ(failures[0].number, 18456);
      EXPECT_EQ(failures[0].severity, 14);
      EXPECT_EQ(failures[0].state, 1);
      EXPECT_EQ(failures[0].text, "Login failed for user '" + std::string(attempt.user) + "'.");
    }
  }
  // The Windows login is a sysadmin, known by its name as created.
  Engine::LoginRequest request;
  request.user = "pos\\admin";
  request.integrated = true;
  Message failure;
  auto admin = engine_->login(request, failure);
  ASSERT_NE(admin, nullptr);
  EXPECT_EQ(shown(ok(*admin, "select is_srvrolemember('sysadmin'), system_user").rows()),
            (Rows{{"1", "POS\\admin"}}));
  admin.reset();
  restart();
  EXPECT_EQ(shown(ok(*connect(), property).rows()), (Rows{{"0"}}));
}

TEST_F(StandinEngineChecks, TheLoginThatCreatesOrRestoresADatabaseOwnsIt) {
  make_template("tpl.dat");
  auto sa = connect();
  ok(*sa, "exec sp_addlogin 'app', 'pw' exec sp_addsrvrolemember 'app', 'sysadmin'");
  {
    auto app = connect("app", "pw");
    ok(*app, "CREATE DATABASE made ON (NAME = m, FILENAME = 'c:\\data\\made.mdf')");
    ok(*app,
       "RESTORE DATABASE restored FROM DISK = N'c:\\tpl.dat' WITH MOVE 'verava9_data' TO "
       "'c:\\data\\r.mdf', MOVE 'verava9_log' TO 'c:\\data\\r.ldf'");
  }
  const char* owned =
      "select name from master.dbo.sysdatabases where suser_sname(sid) = N'app' order by name";
  EXPECT_EQ(shown(ok(*sa, owned).rows()), (Rows{{"made"}, {"restored"}}));
  EXPECT_EQ(shown(ok(*sa,
                     "select d.name from sys.databases d join sys.server_principals p on "
                     "d.owner_sid = p.sid where p.name = 'sa' and d.name = 'master'")
                      .rows()),
            (Rows{{"master"}}));
  EXPECT_EQ(
      shown(
          ok(*sa, "select count(*) from master..sysdatabases where sid = suser_sid('app')").rows()),
      (Rows{{"2"}}));
  EXPECT_EQ(shown(ok(*sa, "select suser_sname(0x01), suser_sname(0x0102)").rows()),
            (Rows{{"sa", "NULL"}}));

  auto refused = run(*sa, "exec sp_droplogin 'app'");
  ASSERT_EQ(refused.errors().size(), 1u);
  EXPECT_EQ(refused.errors()[0].number, 15174);
  EXPECT_EQ(refused.errors()[0].severity, 16);
  EXPECT_EQ(refused.errors()[0].procedure, "sp_droplogin");
  EXPECT_EQ(refused.errors()[0].text,
            "Login 'app' owns one or more database(s). Change the owner of the following "
            "database(s) before dropping the login: made, restored.");

  ok(*sa, "DROP DATABASE made");
  ok(*sa, "use restored exec sp_changedbowner 'sa' use master");
  EXPECT_TRUE(shown(ok(*sa, owned).rows()).empty());
  restart();  // owners outlive a restart
  sa = connect();
  ok(*sa, "exec sp_droplogin 'app'");
  EXPECT_EQ(
      shown(ok(*sa, "select suser_sname(sid) from sysdatabases where name = 'restored'").rows()),
      (Rows{{"sa"}}));
}

TEST_F(StandinEngineChecks, ACopyOfTheOldDatabaseGoesBackWhereItWas) {
  auto sa = connect();
  ok(*sa,
     "CREATE DATABASE shop ON (NAME = shop_data, FILENAME = 'c:\\data\\shop.mdf') LOG ON (NAME = "
     "shop_log, FILENAME = 'c:\\data\\shop.ldf')");
  ok(*sa, "CREATE TABLE shop..t (v int) INSERT INTO shop..t VALUES (1), (2)");
  auto copy = ok(*sa,
                 "BACKUP DATABASE shop TO DISK = N'c:\\data\\shop_copy.bak' WITH COPY_ONLY, "
                 "INIT, STATS = 50");
  EXPECT_THAT(copy.message_numbers(), ElementsAre(3211, 3211, 4035, 4035, 3014));
  // INIT overwrites the sets the file held; without it a set is appended.
  ok(*sa, "BACKUP DATABASE shop TO DISK = N'c:\\data\\shop_copy.bak' WITH COPY_ONLY, INIT");
  EXPECT_EQ(ok(*sa, "RESTORE HEADERONLY FROM DISK = N'c:\\data\\shop_copy.bak'").rows().size(), 1u);
  ok(*sa, "BACKUP DATABASE shop TO DISK = N'c:\\data\\shop_copy.bak' WITH COPY_ONLY, NOINIT");
  EXPECT_EQ(ok(*sa, "RESTORE HEADERONLY FROM DISK = N'c:\\data\\shop_copy.bak'").rows().size(), 2u);
  // INIT keeps a file that is no backup; FORMAT writes new media over it.
  write_file("data/other.txt", "someone's file");
  EXPECT_THAT(
      run(*sa, "BACKUP DATABASE shop TO DISK = N'c:\\data\\other.txt' WITH INIT").error_numbers(),
      ElementsAre(3241, 3013));
  EXPECT_EQ(read_file("data/other.txt"), "someone's file");
  ok(*sa, "BACKUP DATABASE shop TO DISK = N'c:\\data\\other.txt' WITH FORMAT");

  ok(*sa, "DROP DATABASE shop");
  EXPECT_FALSE(std::filesystem::exists(file("data/shop.mdf")));
  ok(*sa, "CREATE DATABASE shop ON (NAME = n, FILENAME = 'c:\\data\\new.mdf')");
  ok(*sa, "CREATE TABLE shop..t (v int) INSERT INTO shop..t VALUES (9)");
  ok(*sa, "RESTORE DATABASE shop FROM DISK = N'c:\\data\\shop_copy.bak' WITH REPLACE");
  EXPECT_EQ(shown(ok(*sa, "select v from shop..t order by v").rows()), (Rows{{"1"}, {"2"}}));
  EXPECT_TRUE(std::filesystem::exists(file("data/shop.mdf")));
  EXPECT_TRUE(std::filesystem::exists(file("data/shop.ldf")));
  EXPECT_FALSE(std::filesystem::exists(file("data/new.mdf")));
  EXPECT_EQ(shown(ok(*sa, "select filename from sysdatabases where name = 'shop'").rows()),
            (Rows{{"c:\\data\\shop.mdf"}}));
}

}  // namespace
}  // namespace standin::testing
