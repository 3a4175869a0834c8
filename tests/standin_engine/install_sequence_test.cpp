// The statements the installer sends, in its order, for a fresh install and for an install
// over an existing database.
#include <filesystem>
#include <regex>

#include "tests/standin_engine/engine_fixture.h"

namespace standin::testing {
namespace {

using ::testing::ElementsAre;

constexpr const char* kExistenceQuery = "select name from master.dbo.sysdatabases where name = @P1";
constexpr const char* kInUseQuery =
    "select count ( a.spid ) from master.dbo.sysprocesses a , master.dbo.sysdatabases b where "
    "a.dbid =b.dbid "
    "and a.loginame = @P1 and b.name = @P2";

class StandinEngineInstall : public EngineTest {
 protected:
  const std::string db = "verava9";
  const std::string folder = "D:\\data";  // P of the installer; the D: drive is the root
  const std::string logid = "verava9";
  const std::string pass = "wnqzpte";

  RecordingOutput existence(Connection& connection) {
    return rpc(connection, "sp_executesql",
               {{"", kExistenceQuery}, {"", "@P1 nvarchar(7)"}, {"@P1", db}});
  }
  RecordingOutput in_use(Connection& connection) {
    return rpc(
        connection, "sp_executesql",
        {{"", kInUseQuery}, {"", "@P1 nvarchar(7),@P2 nvarchar(7)"}, {"@P1", logid}, {"@P2", db}});
  }

  // Install steps 10 to 17, checking what each answers; `mode` is the chain mode's name.
  void create_and_restore(const std::string& mode, const std::string& value) {
    auto sa = connect();
    auto add_login = run(*sa, "dbo.sp_addlogin '" + logid + "','" + pass + "'");
    auto add_role = run(*sa, "dbo.sp_addsrvrolemember N'" + logid + "', sysadmin");
    EXPECT_FALSE(add_role.any_error());
    EXPECT_EQ(add_role.last_return_status(), 0);
    // The fixed login is the application login here: the second sp_addlogin fails.
    auto again = run(*sa, "dbo.sp_addlogin 'verava9','wnqzpte'");
    ASSERT_EQ(again.errors().size(), 1u);
    EXPECT_EQ(again.errors()[0].number, 15025);
    EXPECT_EQ(again.errors()[0].text, "The server principal 'verava9' already exists.");
    EXPECT_EQ(again.errors()[0].procedure, "sp_addlogin");
    EXPECT_EQ(again.last_return_status(), 1);
    ok(*sa, "dbo.sp_addsrvrolemember 'verava9', sysadmin");
    sa.reset();

    auto app = connect(logid, pass);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->current_database(), "master");
    ok(*app, "CREATE DATABASE " + db + "  ON PRIMARY (NAME = N'" + db + "_Data', FILENAME = N'" +
                 folder + "\\" + db +
                 "_Data.MDF' , SIZE = 12, FILEGROWTH = 30%) LOG ON (NAME = N'" + db +
                 "_Log', FILENAME = N'" + folder + "\\" + db +
                 "_Log.LDF' , SIZE = 12, FILEGROWTH = 30%)");
    EXPECT_TRUE(std::filesystem::exists(file("data/verava9_Data.MDF")));
    EXPECT_TRUE(std::filesystem::exists(file("data/verava9_Log.LDF")));

    std::filesystem::copy_file(file("tpl.dat"), file("qm.tmp"),
                               std::filesystem::copy_options::overwrite_existing);
    auto restore =
        ok(*app,
           "RESTORE DATABASE " + db + " FROM  DISK = N'c:\\qm.tmp' WITH  FILE = 1,  NOUNLOAD ,  " +
               "STATS = 10,  RECOVERY ,  REPLACE ,MOVE 'verava9_log' TO N'" + folder + "\\" + db +
               "_Log.LDF',MOVE 'verava9_data' TO N'" + folder + "\\" + db + "_Data.MDF'");
    check_restore_messages(restore);

    ok(*app, "exec dbo.sp_defaultdb N'" + logid + "', N'" + db + "'");
    auto use = ok(*app, "use " + db);
    ASSERT_FALSE(use.events.empty());
    auto* changed = std::get_if<RecordingOutput::DatabaseChanged>(&use.events[0]);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->old_name, "master");
    EXPECT_EQ(changed->new_name, db);
    EXPECT_THAT(use.message_texts(), ElementsAre("Changed database context to 'verava9'."));

    auto removed = ok(*app, "Delete from t_sys_system where sys_var_id =\"Is_Distributed\" ");
    EXPECT_EQ(removed.dones().back().row_count, 1);
    auto inserted =
        ok(*app,
           "insert into t_sys_system ( sys_var_id , sys_var_name , sys_var_value , sys_ver_flag , "
           "sys_inited ) values ( 'Is_Distributed' , '" +
               mode + "' , '" + value + "' , '' , '1' ) ");
    EXPECT_EQ(inserted.dones().back().row_count, 1);
    auto rows =
        ok(*app,
           "select sys_var_id, sys_var_name, sys_var_value, sys_ver_flag, sys_inited, sys_memo "
           "from t_sys_system order by sys_var_id");
    EXPECT_EQ(shown(rows.rows()), (std::vector<std::vector<std::string>>{
                                      {"Is_Distributed", mode, value, "", "1", "默认"},
                                      {"Version", "v10", "10", "", "1", "默认"}}));
  }

  void check_restore_messages(const RecordingOutput& restore) {
    std::vector<std::string> progress;
    for (std::size_t i = 0; i < restore.events.size(); ++i) {
      const auto* message = std::get_if<Message>(&restore.events[i]);
      if (message == nullptr || message->number != 3211) continue;
      EXPECT_EQ(message->severity, 10);
      progress.push_back(message->text);
      ASSERT_LT(i + 1, restore.events.size());
      EXPECT_TRUE(std::holds_alternative<RecordingOutput::Flush>(restore.events[i + 1]))
          << "no flush after " << message->text;
    }
    std::vector<std::string> expected;
    for (int percent = 10; percent <= 100; percent += 10)
      expected.push_back(std::to_string(percent) + " percent processed.");
    EXPECT_EQ(progress, expected);
    auto messages = restore.messages();
    ASSERT_EQ(messages.size(), 13u);
    EXPECT_EQ(messages[10].number, 4035);
    EXPECT_TRUE(std::regex_match(
        messages[10].text,
        std::regex(
            "Processed \\d+ pages for database 'verava9', file 'verava9_data' on file 1\\.")))
        << messages[10].text;
    EXPECT_TRUE(std::regex_match(
        messages[11].text,
        std::regex("Processed \\d+ pages for database 'verava9', file 'verava9_log' on file 1\\.")))
        << messages[11].text;
    EXPECT_EQ(messages[12].number, 3014);
    EXPECT_TRUE(std::regex_match(
        messages[12].text,
        std::regex("RESTORE DATABASE successfully processed \\d+ pages in \\d+\\.\\d{3} seconds "
                   "\\(\\d+\\.\\d{3} MB/sec\\)\\.")))
        << messages[12].text;
  }

  void SetUp() override {
    make_template("tpl.dat");
    std::filesystem::create_directories(file("data"));
  }
};

TEST_F(StandinEngineInstall, FreshInstallRunsEveryStepAndPlacesFilesAtTheMovePaths) {
  auto sa = connect();
  auto before = existence(*sa);
  EXPECT_FALSE(before.any_error());
  EXPECT_TRUE(before.rows().empty());
  sa.reset();

  create_and_restore("单店", "0");

  auto check = connect();
  auto files = ok(*check,
                  "select name, physical_name, type_desc from sys.master_files where database_id = "
                  "db_id('verava9')");
  EXPECT_EQ(shown(files.rows()), (std::vector<std::vector<std::string>>{
                                     {"verava9_data", "D:\\data\\verava9_Data.MDF", "ROWS"},
                                     {"verava9_log", "D:\\data\\verava9_Log.LDF", "LOG"}}));
  auto login =
      ok(*check, "select dbname, sysadmin from master.dbo.syslogins where name = 'verava9'");
  EXPECT_EQ(shown(login.rows()), (std::vector<std::vector<std::string>>{{"verava9", "1"}}));
  auto found = existence(*check);
  EXPECT_EQ(shown(found.rows()), (std::vector<std::vector<std::string>>{{"verava9"}}));
  // The application login now lands in its own database.
  auto app = connect(logid, pass);
  EXPECT_EQ(app->current_database(), "verava9");
}

TEST_F(StandinEngineInstall, InstallOverExistingDatabaseChecksUseDropsAndReinstalls) {
  create_and_restore("单店", "0");

  auto app = connect(logid, pass);  // a user still in the old database
  auto sa = connect();
  EXPECT_EQ(shown(existence(*sa).rows()), (std::vector<std::vector<std::string>>{{"verava9"}}));
  auto busy = in_use(*sa);
  EXPECT_FALSE(busy.any_error());
  EXPECT_EQ(shown(busy.rows()), (std::vector<std::vector<std::string>>{{"1"}}));
  EXPECT_EQ(busy.last_columns().at(0).type, Column::Type::Int);
  app.reset();
  EXPECT_EQ(shown(in_use(*sa).rows()), (std::vector<std::vector<std::string>>{{"0"}}));

  ok(*sa, "Drop DATABASE " + db);
  EXPECT_FALSE(std::filesystem::exists(file("data/verava9_Data.MDF")));
  EXPECT_FALSE(std::filesystem::exists(file("data/verava9_Log.LDF")));
  ok(*sa, "dbo.sp_droplogin " + logid);
  EXPECT_TRUE(existence(*sa).rows().empty());
  sa.reset();

  create_and_restore("总部", "1");
}

// The two queries give the same answers whether the values come as parameters, prepared
// statements or literals in the text.
TEST_F(StandinEngineInstall, InstallerQueriesAnswerAlikeInEveryForm) {
  create_and_restore("单店", "0");
  auto app = connect(logid, pass);
  auto sa = connect();

  auto literal_existence =
      ok(*sa, "select name from master.dbo.sysdatabases where name ='verava9'");
  auto literal_in_use =
      ok(*sa,
         "select count ( a.spid ) from master.dbo.sysprocesses a , master.dbo.sysdatabases b where "
         "a.dbid =b.dbid and a.loginame ='verava9' and b.name ='verava9'");
  EXPECT_EQ(shown(literal_existence.rows()), shown(existence(*sa).rows()));
  EXPECT_EQ(shown(literal_in_use.rows()), shown(in_use(*sa).rows()));
  EXPECT_EQ(shown(literal_in_use.rows()), (std::vector<std::vector<std::string>>{{"1"}}));

  auto prepared =
      rpc(*sa, "sp_prepare",
          {{"@handle", Value{}, true}, {"", "@P1 nvarchar(7),@P2 nvarchar(7)"}, {"", kInUseQuery}});
  ASSERT_FALSE(prepared.any_error());
  ASSERT_EQ(prepared.return_values().size(), 1u);
  Value handle = prepared.return_values()[0].value;
  auto executed = rpc(*sa, "sp_execute", {{"", handle}, {"", logid}, {"", db}});
  EXPECT_EQ(shown(executed.rows()), (std::vector<std::vector<std::string>>{{"1"}}));
  EXPECT_EQ(executed.last_return_status(), 0);
  EXPECT_FALSE(rpc(*sa, "sp_unprepare", {{"", handle}}).any_error());
  EXPECT_THAT(rpc(*sa, "sp_execute", {{"", handle}, {"", logid}, {"", db}}).error_numbers(),
              ElementsAre(8179));
}

}  // namespace
}  // namespace standin::testing
