// The exact statements the install procedure sends, in order, with the default names and
// with names that need quoting. (What the server makes of them is tested end to end.)
#include <algorithm>
#include <regex>

#include "tests/core/window_fixture.h"

namespace {

using testing_support::WindowFixture;

using testing_support::without_backup_time;

// Each test drives the main window's install procedure against a scripted session, then compares
// the statements the session recorded, or the inputs bound to them, with exact expected text.
class InstallStatements : public WindowFixture {
 protected:
  // Sets up the template file and data folder, queues the session's answers, fills in the window
  // and runs wf_installdb. It returns every statement sent, in order, after without_backup_time;
  // that is why the expected backup paths read _TIME.bak.
  std::vector<std::string> install(bool over_existing) {
    write_file("template.dat", "backup");
    platform.place_folder(folder, scratch.path() / "server data");
    // The answers are queued before open_main because the install runs inside its callback. With
    // over_existing, the name lookup finds "verava9" and the sysprocesses count comes back 0, so
    // the old database counts as unused.
    if (over_existing) {
      // The old database exists and nobody uses it.
      session->answer("select_into", "sysdatabases where name", 0, "", "verava9");
      session->answer("select_into", "sysprocesses", 0, "", "", 0);
      // Overwriting an existing database goes through retype_check_code_when_asked, which is set
      // up on ui before the window opens.
      testing_support::retype_check_code_when_asked(ui);
    } else {
      // Same lookup as above, given 100 instead of a row; the fresh-install test shows this leads
      // to no backup, drop or login removal.
      session->answer("select_into", "sysdatabases where name", 100);
    }
    // The window runs only inside open_main's callback, so the outcome is carried out through this
    // captured variable.
    bool result = false;
    open_main([&](ui::WMain& w) {
      ui.type(w, "sle_sourcedb", template_path());
      ui.type(w, "sle_sqldbpath", folder);
      ui.choose_radio(w, "rb_2");
      result = w.wf_installdb();
    });
    // EXPECT rather than ASSERT, so a failed install still returns its statements and the caller's
    // comparison shows where they diverge.
    EXPECT_TRUE(result);
    return without_backup_time(session->statements());
  }
  std::vector<std::string> install_over_existing() { return install(true); }
  // The statement that starts with `start`, or "(not sent)".
  static std::string starting_with(const std::vector<std::string>& sent, const std::string& start) {
    // rfind(start, 0) == 0 is a prefix test. Only the first match is returned, and "(not sent)"
    // turns a missing statement into a readable mismatch rather than an error.
    for (const std::string& statement : sent)
      if (statement.rfind(start, 0) == 0) return statement;
    return "(not sent)";
  }
  // Looks in the recorded calls rather than the statement text, so it sees the values bound to the
  // ? markers. Only the first call with the prefix counts: of the two "select count ( a.spid )"
  // queries, it reads the one with b.name <> ?.
  std::vector<std::string> inputs_of(const std::string& start) const {
    for (const auto& call : session->calls)
      if (call.sql.rfind(start, 0) == 0) return call.inputs;
    return {"(not sent)"};
  }

  // Tests may change this before calling install, which types it into sle_sqldbpath. The expected
  // texts in server_checks and kCreation hold only for this default.
  std::string folder = "E:\\pos data";
  // The template is written into the scratch directory by install, and its full path is typed into
  // sle_sourcedb.
  std::string template_path() const { return (scratch.path() / "template.dat").string(); }

  // The checks after the administrator's connection, in their order.
  std::vector<std::string> server_checks() const {
    // The restore checks read the template through c:\qm.tmp, not its own path. xp_fileexist gets
    // the data folder, and database_id 3 is asked for its primary file size, which sets the new
    // files' size.
    return {
        "select convert(nvarchar(128), serverproperty('ProductVersion')), convert(int, "
        "serverproperty('EngineEdition'))",
        "select convert(int, is_srvrolemember('sysadmin'))",
        "RESTORE HEADERONLY FROM DISK = N'c:\\qm.tmp'",
        "RESTORE FILELISTONLY FROM DISK = N'c:\\qm.tmp'",
        "RESTORE VERIFYONLY FROM DISK = N'c:\\qm.tmp' WITH FILE = 1",
        "exec master.dbo.xp_fileexist N'E:\\pos data'",
        "select convert(int, size) from master.sys.master_files where database_id = 3 and "
        "file_id = 1",
        "exec master.dbo.xp_fixeddrives",
        "select convert(int, type), physical_name, convert(int, size) from "
        "master.sys.master_files where database_id = db_id(?)",
        "select convert(int, serverproperty('IsIntegratedSecurityOnly'))"};
  }
  // Everything from the new logins on: as it always was, but for the logins made without the
  // password policy and asked about afterwards.
  const std::vector<std::string> kCreation = {
      "CREATE LOGIN [verava9] WITH PASSWORD = N'wnqzpte', CHECK_POLICY = OFF",
      "dbo.sp_addsrvrolemember N'verava9', sysadmin",
      "CREATE LOGIN [verava9] WITH PASSWORD = N'wnqzpte', CHECK_POLICY = OFF",
      "dbo.sp_addsrvrolemember 'verava9', sysadmin",
      "select convert(int, isnull(is_srvrolemember('sysadmin', ?), 0))",
      "select convert(int, isnull(is_srvrolemember('sysadmin', ?), 0))",
      "CREATE DATABASE verava9  ON PRIMARY (NAME = N'verava9_Data', FILENAME = N'E:\\pos "
      "data\\verava9_Data.MDF' , SIZE = 12, FILEGROWTH = 30%) LOG ON (NAME = N'verava9_Log', "
      "FILENAME = N'E:\\pos data\\verava9_Log.LDF' , SIZE = 12, FILEGROWTH = 30%)",
      "RESTORE DATABASE verava9 FROM  DISK = N'c:\\qm.tmp' WITH  FILE = 1,  NOUNLOAD ,  "
      "STATS = 10,  RECOVERY ,  REPLACE ,MOVE 'verava9_log' TO N'E:\\pos "
      "data\\verava9_Log.LDF',MOVE 'verava9_data' TO N'E:\\pos data\\verava9_Data.MDF'",
      "exec dbo.sp_defaultdb N'verava9', N'verava9'",
      "use verava9",
      "Delete from t_sys_system where sys_var_id =\"Is_Distributed\" ",
      "insert into t_sys_system ( sys_var_id , sys_var_name , sys_var_value , sys_ver_flag , "
      "sys_inited ) values ( 'Is_Distributed' , '总部' , '1' , '' , '1' ) ",
  };
};

// Takes the left vector by value and appends the right, so a chain like a + b + c keeps the order
// of every part.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// With the lookup answering 100 there is nothing to remove. Only the name lookup sits between the
// server checks and the creation statements.
TEST_F(InstallStatements, AFreshInstallationAddsOnlyTheChecks) {
  EXPECT_EQ(install(false), server_checks() +
                                std::vector<std::string>{
                                    "select name from master.dbo.sysdatabases where name = ?"} +
                                kCreation);
}

// Over an existing database, the name lookup is followed by: the login count, the other databases
// the login owns, and process counts for other databases and this one. Then come the backup, the
// drop and the login removal, in that order.
TEST_F(InstallStatements, DefaultNamesGiveTheStatementsAsTheyAlwaysWere) {
  EXPECT_EQ(
      install_over_existing(),
      server_checks() +
          (std::vector<std::string>{
              "select name from master.dbo.sysdatabases where name = ?",
              "select count(*) from master.dbo.syslogins where name = ?",
              "select name from master.dbo.sysdatabases where sid = suser_sid(?) and name <> ? "
              "order by name",
              "select count ( a.spid ) from master.dbo.sysprocesses a , master.dbo.sysdatabases b "
              "where a.dbid =b.dbid and a.loginame = ? and b.name <> ? and a.spid <> @@SPID",
              "select count ( a.spid ) from master.dbo.sysprocesses a , master.dbo.sysdatabases b "
              "where a.dbid =b.dbid and a.loginame = ? and b.name = ? and a.spid <> @@SPID",
              "BACKUP DATABASE verava9 TO DISK = N'E:\\pos data\\verava9_TIME.bak' WITH COPY_ONLY, "
              "INIT",
              "Drop DATABASE verava9",
              "dbo.sp_droplogin verava9",
          }) +
          kCreation);
  // The inputs of the queries are bound, never pasted into the text.
  EXPECT_EQ(inputs_of("select name from master.dbo.sysdatabases where name"),
            std::vector<std::string>{"verava9"});
  // Each name query gets the name as a bound input; the text keeps its ? markers.
  EXPECT_EQ(inputs_of("select count(*) from master.dbo.syslogins"),
            std::vector<std::string>{"verava9"});
  EXPECT_EQ(inputs_of("select name from master.dbo.sysdatabases where sid"),
            (std::vector<std::string>{"verava9", "verava9"}));
  // This is the first spid query (b.name <> ?), with the login before the database name.
  EXPECT_EQ(inputs_of("select count ( a.spid )"), (std::vector<std::string>{"verava9", "verava9"}));
  // The template went to the temporary path and was removed after success.
  EXPECT_FALSE(std::filesystem::exists(drive_c("qm.tmp")));
}

// backupold=0 in dbinstall.ini drops only the BACKUP statement. The old database is still dropped,
// as the last check shows.
TEST_F(InstallStatements, BackupoldZeroSendsNoBackup) {
  write_file("dbinstall.ini", "[database]\nbackupold=0\n");
  std::vector<std::string> sent = install_over_existing();
  // Every sent statement is tested for a BACKUP prefix, so a backup anywhere in the sequence fails
  // the test.
  EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const std::string& statement) {
    return statement.rfind("BACKUP", 0) == 0;
  }));
  EXPECT_NE(std::find(sent.begin(), sent.end(), "Drop DATABASE verava9"), sent.end());
}

// Identifiers in brackets double a ] (a]b c becomes [a]]b c]), and N'...' strings double a '
// (o'brien becomes N'o''brien'). File and logical names inside strings keep the ] as it is.
TEST_F(InstallStatements, OtherNamesAreQuotedAsOneNameOrString) {
  write_file("dbinstall.ini", "[database]\ndatabasename=a]b c\nlogid=o'brien\n");
  std::vector<std::string> sent = install_over_existing();
  auto contains = [&](const std::string& statement) {
    return std::find(sent.begin(), sent.end(), statement) != sent.end();
  };
  EXPECT_TRUE(
      contains("BACKUP DATABASE [a]]b c] TO DISK = N'E:\\pos data\\a]b c_TIME.bak' "
               "WITH COPY_ONLY, INIT"));
  EXPECT_TRUE(contains("Drop DATABASE [a]]b c]"));
  EXPECT_TRUE(contains("dbo.sp_droplogin N'o''brien'"));
  // In the bracketed login name the apostrophe stays single; only ] needs doubling there.
  EXPECT_TRUE(contains("CREATE LOGIN [o'brien] WITH PASSWORD = N'wnqzpte', CHECK_POLICY = OFF"));
  EXPECT_TRUE(contains("dbo.sp_addsrvrolemember N'o''brien', sysadmin"));
  EXPECT_TRUE(contains("exec dbo.sp_defaultdb N'o''brien', N'a]b c'"));
  EXPECT_TRUE(contains("use [a]]b c]"));
  EXPECT_TRUE(
      contains("CREATE DATABASE [a]]b c]  ON PRIMARY (NAME = N'a]b c_Data', FILENAME = N'E:\\pos "
               "data\\a]b c_Data.MDF' , SIZE = 12, FILEGROWTH = 30%) LOG ON (NAME = N'a]b c_Log', "
               "FILENAME = N'E:\\pos data\\a]b c_Log.LDF' , SIZE = 12, FILEGROWTH = 30%)"));
  // Bound inputs carry the names raw, with no quoting at all.
  EXPECT_EQ(inputs_of("select name from master.dbo.sysdatabases where sid"),
            (std::vector<std::string>{"o'brien", "a]b c"}));
}

// The template's name and the data folder both hold an apostrophe, and the database does not exist
// yet, so no overwrite prompt arises.
TEST_F(InstallStatements, QuotesInTheTemplateAndFolderStayInsideTheirStrings) {
  write_file("it's.dat", "backup");
  session->answer("select_into", "sysdatabases where name", 100);
  open_main([&](ui::WMain& w) {
    ui.type(w, "sle_sourcedb", (scratch.path() / "it's.dat").string());
    ui.type(w, "sle_sqldbpath", "E:\\o'data");
    EXPECT_TRUE(w.wf_installdb());
  });
  // The server reads the template's copy, whatever the template's name.
  EXPECT_TRUE(sent("RESTORE HEADERONLY FROM DISK = N'c:\\qm.tmp'"));
  // The folder's apostrophe is doubled inside the N'...' string.
  EXPECT_TRUE(sent("exec master.dbo.xp_fileexist N'E:\\o''data'"));
}

// A trailing backslash is not trimmed. The folder, a separator and the file name are joined as
// they are, so both CREATE DATABASE and RESTORE get "\\\\" before the file name.
TEST_F(InstallStatements, ADataFolderEndingInABackslashGivesADoubledSeparatorInBothPaths) {
  folder = "E:\\pos data\\";
  const std::vector<std::string> sent = install_over_existing();
  EXPECT_EQ(starting_with(sent, "CREATE DATABASE"),
            "CREATE DATABASE verava9  ON PRIMARY (NAME = N'verava9_Data', FILENAME = N'E:\\pos "
            "data\\\\verava9_Data.MDF' , SIZE = 12, FILEGROWTH = 30%) LOG ON (NAME = "
            "N'verava9_Log', FILENAME = N'E:\\pos data\\\\verava9_Log.LDF' , SIZE = 12, "
            "FILEGROWTH = 30%)");
  EXPECT_EQ(starting_with(sent, "RESTORE DATABASE"),
            "RESTORE DATABASE verava9 FROM  DISK = N'c:\\qm.tmp' WITH  FILE = 1,  NOUNLOAD ,  "
            "STATS = 10,  RECOVERY ,  REPLACE ,MOVE 'verava9_log' TO N'E:\\pos "
            "data\\\\verava9_Log.LDF',MOVE 'verava9_data' TO N'E:\\pos "
            "data\\\\verava9_Data.MDF'");
}

// A model database larger than 12 MB: both files start as large as model, rounded up to a
// whole MB, where 12 MB would make CREATE DATABASE fail.
TEST_F(InstallStatements, ALargerModelSizesBothFilesOfTheNewDatabase) {
  // Size is answered in 8 KB pages, 128 per MB. 20*128+1 = 2561 pages is 20.008 MB, rounded up to
  // 21, so both the data and log files get SIZE = 21 instead of the default 12.
  session->answer("select_into", "database_id = 3", 0, "", "", 20 * 128 + 1);
  EXPECT_EQ(starting_with(install(false), "CREATE DATABASE"),
            "CREATE DATABASE verava9  ON PRIMARY (NAME = N'verava9_Data', FILENAME = N'E:\\pos "
            "data\\verava9_Data.MDF' , SIZE = 21, FILEGROWTH = 30%) LOG ON (NAME = N'verava9_Log', "
            "FILENAME = N'E:\\pos data\\verava9_Log.LDF' , SIZE = 21, FILEGROWTH = 30%)");
}

// An apostrophe in the database's name and in the folder: every statement that holds them,
// written out in full.
TEST_F(InstallStatements, AnApostropheInTheNameAndTheFolderIsQuotedInEveryStatement) {
  // Brackets leave the apostrophe in "it's db" as it is, but every N'...' string doubles it, in
  // names and folder alike.
  write_file("dbinstall.ini", "[database]\ndatabasename=it's db\nlogid=o'brien\n");
  folder = "E:\\o'neil data";
  const std::vector<std::string> sent = install_over_existing();
  // If the drop is missing, drop equals end and the ASSERT below fails. This stops drop + 12 from
  // running past the end.
  const auto drop = std::find(sent.begin(), sent.end(), "Drop DATABASE [it's db]");
  ASSERT_GE(sent.end() - drop, 12);
  // The MOVE clauses keep the logical names verava9_log and verava9_data whatever the new name.
  // The verava9 login is still created after o'brien.
  EXPECT_EQ(std::vector<std::string>(drop, drop + 12),
            (std::vector<std::string>{
                "Drop DATABASE [it's db]",
                "dbo.sp_droplogin N'o''brien'",
                "CREATE LOGIN [o'brien] WITH PASSWORD = N'wnqzpte', CHECK_POLICY = OFF",
                "dbo.sp_addsrvrolemember N'o''brien', sysadmin",
                "CREATE LOGIN [verava9] WITH PASSWORD = N'wnqzpte', CHECK_POLICY = OFF",
                "dbo.sp_addsrvrolemember 'verava9', sysadmin",
                "select convert(int, isnull(is_srvrolemember('sysadmin', ?), 0))",
                "select convert(int, isnull(is_srvrolemember('sysadmin', ?), 0))",
                "CREATE DATABASE [it's db]  ON PRIMARY (NAME = N'it''s db_Data', FILENAME = "
                "N'E:\\o''neil data\\it''s db_Data.MDF' , SIZE = 12, FILEGROWTH = 30%) LOG ON "
                "(NAME = N'it''s db_Log', FILENAME = N'E:\\o''neil data\\it''s db_Log.LDF' , "
                "SIZE = 12, FILEGROWTH = 30%)",
                "RESTORE DATABASE [it's db] FROM  DISK = N'c:\\qm.tmp' WITH  FILE = 1,  NOUNLOAD "
                ",  STATS = 10,  RECOVERY ,  REPLACE ,MOVE 'verava9_log' TO N'E:\\o''neil "
                "data\\it''s db_Log.LDF',MOVE 'verava9_data' TO N'E:\\o''neil data\\it''s "
                "db_Data.MDF'",
                "exec dbo.sp_defaultdb N'o''brien', N'it''s db'",
                "use [it's db]",
            }));
  // The backup comes before the drop, outside the twelve statements above, so it is checked on its
  // own.
  EXPECT_EQ(starting_with(sent, "BACKUP DATABASE"),
            "BACKUP DATABASE [it's db] TO DISK = N'E:\\o''neil data\\it''s db_TIME.bak' WITH "
            "COPY_ONLY, INIT");
  // The queries take the names as bound inputs, unquoted.
  EXPECT_EQ(inputs_of("select name from master.dbo.sysdatabases where name"),
            std::vector<std::string>{"it's db"});
  // The first spid query binds the login and then the database name, both exactly as configured.
  EXPECT_EQ(inputs_of("select count ( a.spid )"), (std::vector<std::string>{"o'brien", "it's db"}));
}

}  // namespace
