// The exact statements the install procedure sends, in order, with the default names and
// with names that need quoting. (What the server makes of them is tested end to end.)
#include "tests/core/window_fixture.h"

namespace {

using testing_support::WindowFixture;

class InstallStatements : public WindowFixture {
 protected:
  std::vector<std::string> install_over_existing() {
    write_file("template.dat", "backup");
    // The old database exists and nobody uses it.
    session->answer("select_into", "sysdatabases where name", 0, "", "verava9");
    session->answer("select_into", "count", 0, "", "", 0);
    ui.expect_window("w_input_check_num", [](rt::HeadlessUi& ui, rt::Window& d) {
      ui.type(d, "sle_1", ui.text(d, "st_4"));
      ui.click(d, "cb_ok");
    });
    bool result = false;
    open_main([&](ui::WMain& w) {
      ui.type(w, "sle_sourcedb", (scratch.path() / "template.dat").string());
      ui.type(w, "sle_sqldbpath", folder);
      ui.choose_radio(w, "rb_2");
      result = w.wf_installdb();
    });
    EXPECT_TRUE(result);
    return session->statements();
  }

  std::string folder = "E:\\pos data";
};

TEST_F(InstallStatements, DefaultNamesGiveTheStatementsAsTheyAlwaysWere) {
  EXPECT_EQ(
      install_over_existing(),
      (std::vector<std::string>{
          "select name from master.dbo.sysdatabases where name = ?",
          "select count ( a.spid ) from master.dbo.sysprocesses a , master.dbo.sysdatabases b "
          "where a.dbid =b.dbid and a.loginame = ? and b.name = ?",
          "Drop DATABASE verava9",
          "dbo.sp_droplogin verava9",
          "dbo.sp_addlogin 'verava9','wnqzpte'",
          "dbo.sp_addsrvrolemember N'verava9', sysadmin",
          "dbo.sp_addlogin 'verava9','wnqzpte'",
          "dbo.sp_addsrvrolemember 'verava9', sysadmin",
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
      }));
  // The inputs of the two queries are bound, never pasted into the text.
  EXPECT_EQ(session->calls[2].inputs, std::vector<std::string>{"verava9"});
  EXPECT_EQ(session->calls[3].inputs, (std::vector<std::string>{"verava9", "verava9"}));
  // The template went to the temporary path and was removed after success.
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "qm.tmp"));
}

TEST_F(InstallStatements, ADataFolderEndingInABackslashGivesADoubledSeparatorInBothPaths) {
  folder = "E:\\pos data\\";
  const std::vector<std::string> sent = install_over_existing();
  ASSERT_EQ(sent.size(), 14u);
  EXPECT_EQ(sent[8],
            "CREATE DATABASE verava9  ON PRIMARY (NAME = N'verava9_Data', FILENAME = N'E:\\pos "
            "data\\\\verava9_Data.MDF' , SIZE = 12, FILEGROWTH = 30%) LOG ON (NAME = "
            "N'verava9_Log', FILENAME = N'E:\\pos data\\\\verava9_Log.LDF' , SIZE = 12, "
            "FILEGROWTH = 30%)");
  EXPECT_EQ(sent[9],
            "RESTORE DATABASE verava9 FROM  DISK = N'c:\\qm.tmp' WITH  FILE = 1,  NOUNLOAD ,  "
            "STATS = 10,  RECOVERY ,  REPLACE ,MOVE 'verava9_log' TO N'E:\\pos "
            "data\\\\verava9_Log.LDF',MOVE 'verava9_data' TO N'E:\\pos "
            "data\\\\verava9_Data.MDF'");
}

// An apostrophe in the database's name and in the folder: every statement that holds them,
// written out in full.
TEST_F(InstallStatements, AnApostropheInTheNameAndTheFolderIsQuotedInEveryStatement) {
  write_file("dbinstall.ini", "[database]\ndatabasename=it's db\nlogid=o'brien\n");
  folder = "E:\\o'neil data";
  const std::vector<std::string> sent = install_over_existing();
  ASSERT_EQ(sent.size(), 14u);
  EXPECT_EQ(std::vector<std::string>(sent.begin() + 2, sent.begin() + 12),
            (std::vector<std::string>{
                "Drop DATABASE [it's db]",
                "dbo.sp_droplogin N'o''brien'",
                "dbo.sp_addlogin 'o''brien','wnqzpte'",
                "dbo.sp_addsrvrolemember N'o''brien', sysadmin",
                "dbo.sp_addlogin 'verava9','wnqzpte'",
                "dbo.sp_addsrvrolemember 'verava9', sysadmin",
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
  // The queries take the names as bound inputs, unquoted.
  EXPECT_EQ(session->calls[2].inputs, std::vector<std::string>{"it's db"});
  EXPECT_EQ(session->calls[3].inputs, (std::vector<std::string>{"o'brien", "it's db"}));
}

TEST_F(InstallStatements, OtherNamesAreQuotedAsOneNameOrString) {
  write_file("dbinstall.ini", "[database]\ndatabasename=a]b c\nlogid=o'brien\n");
  std::vector<std::string> sent = install_over_existing();
  auto contains = [&](const std::string& statement) {
    return std::find(sent.begin(), sent.end(), statement) != sent.end();
  };
  EXPECT_TRUE(contains("Drop DATABASE [a]]b c]"));
  EXPECT_TRUE(contains("dbo.sp_droplogin N'o''brien'"));
  EXPECT_TRUE(contains("dbo.sp_addlogin 'o''brien','wnqzpte'"));
  EXPECT_TRUE(contains("dbo.sp_addsrvrolemember N'o''brien', sysadmin"));
  EXPECT_TRUE(contains("exec dbo.sp_defaultdb N'o''brien', N'a]b c'"));
  EXPECT_TRUE(contains("use [a]]b c]"));
  EXPECT_TRUE(
      contains("CREATE DATABASE [a]]b c]  ON PRIMARY (NAME = N'a]b c_Data', FILENAME = N'E:\\pos "
               "data\\a]b c_Data.MDF' , SIZE = 12, FILEGROWTH = 30%) LOG ON (NAME = N'a]b c_Log', "
               "FILENAME = N'E:\\pos data\\a]b c_Log.LDF' , SIZE = 12, FILEGROWTH = 30%)"));
  EXPECT_EQ(session->calls[3].inputs, (std::vector<std::string>{"o'brien", "a]b c"}));
}

}  // namespace
