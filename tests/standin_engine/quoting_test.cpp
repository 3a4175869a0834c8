// How names and strings are quoted: QUOTED_IDENTIFIER, [brackets] with "]]", '' and N'...',
// and Chinese text kept as it was sent.
#include <filesystem>

#include "tests/standin_engine/engine_fixture.h"

namespace standin::testing {
namespace {

using ::testing::ElementsAre;

class StandinEngineQuoting : public EngineTest {
 protected:
  void SetUp() override {
    auto sa = connect();
    ok(*sa,
       "CREATE DATABASE shop\n"
       "exec sp_addlogin 'app', 'pw', 'shop'\n"
       "exec sp_addsrvrolemember 'app', sysadmin");
    ok(*sa,
       "use shop CREATE TABLE t_sys_system (sys_var_id varchar(30), sys_var_name nvarchar(40))");
  }

  void seed(Connection& connection) {
    ok(connection,
       "delete t_sys_system insert into t_sys_system values ('Is_Distributed', 'x'), ('Other', "
       "'y')");
  }
};

TEST_F(StandinEngineQuoting, DoubleQuotesReadAsNamesOnlyWithQuotedIdentifierOn) {
  const std::string remove = "Delete from t_sys_system where sys_var_id =\"Is_Distributed\" ";
  struct Case {
    const char* title;
    bool ansi_defaults;
    std::string batch;
    bool deletes;
  };
  const std::vector<Case> cases = {
      {"plain login: off", false, remove, true},
      {"ODBC login: on", true, remove, false},
      {"set on", false, "SET QUOTED_IDENTIFIER ON " + remove, false},
      {"set off after an ODBC login", true, "SET QUOTED_IDENTIFIER OFF\n" + remove, true},
      {"ANSI_DEFAULTS on", false, "SET ANSI_DEFAULTS ON; " + remove, false},
  };
  for (const auto& each : cases) {
    auto app = connect("app", "pw", "", each.ansi_defaults);
    seed(*app);
    auto out = run(*app, each.batch);
    if (each.deletes) {
      EXPECT_FALSE(out.any_error()) << each.title;
      EXPECT_EQ(out.dones().back().row_count, 1) << each.title;
    } else {
      ASSERT_EQ(out.errors().size(), 1u) << each.title;
      EXPECT_EQ(out.errors()[0].number, 207) << each.title;
      EXPECT_EQ(out.errors()[0].text, "Invalid column name 'Is_Distributed'.") << each.title;
    }
    // The setting outlives the batch.
    auto later = run(*app, remove);
    EXPECT_EQ(later.any_error(), !each.deletes) << each.title;
  }
}

TEST_F(StandinEngineQuoting, BracketedNamesAndDoubledQuotesWorkEverywhere) {
  auto sa = connect();
  std::filesystem::create_directories(file("odd]dir"));
  ok(*sa,
     "CREATE DATABASE [we]]ird db] ON PRIMARY (NAME = N'we]ird''s data', FILENAME = "
     "N'c:\\odd]dir\\o''brien.mdf') "
     "LOG ON (NAME = [log]]x], FILENAME = N'c:\\odd]dir\\log.ldf')");
  EXPECT_TRUE(std::filesystem::exists(file("odd]dir/o'brien.mdf")));
  ok(*sa,
     "SET QUOTED_IDENTIFIER ON USE [we]]ird db]; CREATE TABLE [t]]x] ([c]]1] nvarchar(20), "
     "\"plain\" int)");
  ok(*sa, "INSERT INTO [we]]ird db].dbo.[t]]x] ([c]]1], plain) VALUES (N'it''s', 1), ('a]]b', 2)");
  auto rows = ok(*sa, "select [c]]1], plain from [t]]x] where [c]]1] = 'it''s'");
  EXPECT_EQ(shown(rows.rows()), (std::vector<std::vector<std::string>>{{"it's", "1"}}));
  EXPECT_EQ(rows.last_columns().at(0).name, "c]1");
  auto both = ok(*sa, "select [c]]1] from [t]]x] order by plain");
  EXPECT_EQ(shown(both.rows()), (std::vector<std::vector<std::string>>{{"it's"}, {"a]]b"}}));

  // Logins and passwords through every way of quoting an argument.
  ok(*sa, "dbo.sp_addlogin [a]]b], 'p''w'");
  ok(*sa, "exec sp_addlogin N'o''brien', N'秘密', N'we]ird db'");
  ok(*sa, "exec master.dbo.sp_addsrvrolemember @loginame = [a]]b], @rolename = sysadmin");
  EXPECT_NE(connect("a]b", "p'w"), nullptr);
  auto obrien = connect("o'brien", "秘密");
  ASSERT_NE(obrien, nullptr);
  EXPECT_EQ(obrien->current_database(), "we]ird db");
  auto roles = ok(
      *sa, "select name, sysadmin from syslogins where name in ('a]b', 'o''brien') order by name");
  EXPECT_EQ(shown(roles.rows()),
            (std::vector<std::vector<std::string>>{{"a]b", "1"}, {"o'brien", "0"}}));
}

TEST_F(StandinEngineQuoting, ChineseTextRoundTripsThroughEveryPath) {
  auto app = connect("app", "pw");
  const std::vector<std::string> names = {"单店", "总部", "分店/配送中心"};
  ok(*app, "delete t_sys_system");
  for (std::size_t i = 0; i < names.size(); ++i) {
    ok(*app,
       "insert into t_sys_system values ('literal" + std::to_string(i) + "', '" + names[i] + "')");
    auto by_parameter = rpc(*app, "sp_executesql",
                            {{"", "insert into t_sys_system values (@P1, @P2)"},
                             {"", "@P1 nvarchar(30),@P2 nvarchar(40)"},
                             {"@P1", "param" + std::to_string(i)},
                             {"@P2", names[i]}});
    EXPECT_FALSE(by_parameter.any_error());
  }
  auto rows = ok(
      *app,
      "select sys_var_name from t_sys_system where sys_var_id like 'param%' order by sys_var_id");
  EXPECT_EQ(shown(rows.rows()),
            (std::vector<std::vector<std::string>>{{names[0]}, {names[1]}, {names[2]}}));
  EXPECT_EQ(rows.last_columns().at(0).type, Column::Type::NVarChar);
  auto found = rpc(*app, "sp_executesql",
                   {{"", "select sys_var_id from t_sys_system where sys_var_name = @P1 order by 1"},
                    {"", "@P1 nvarchar(10)"},
                    {"@P1", names[2]}});
  EXPECT_EQ(shown(found.rows()), (std::vector<std::vector<std::string>>{{"literal2"}, {"param2"}}));

  // Lengths count characters for nvarchar and code-page bytes (two per Chinese character) for
  // varchar.
  ok(*app, "create table lengths (n nvarchar(7), v varchar(13))");
  ok(*app, "insert into lengths values (N'分店/配送中心', '分店/配送中心')");
  auto too_long = run(*app, "insert into lengths values (N'分店/配送中心!', '分店/配送中心')");
  EXPECT_THAT(too_long.message_numbers(), ElementsAre(2628, 3621));
  EXPECT_EQ(too_long.errors()[0].text,
            "String or binary data would be truncated in table 'shop.dbo.lengths', column 'n'. "
            "Truncated value: "
            "'分店/配送中心'.");
}

TEST_F(StandinEngineQuoting, CatalogSurvivesARestartOnTheSameRoot) {
  auto app = connect("app", "pw");
  ok(*app, "insert into t_sys_system values ('Is_Distributed', N'分店/配送中心')");
  app.reset();
  restart();

  auto again = connect("app", "pw");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->current_database(), "shop");
  auto rows = ok(*again, "select sys_var_id, sys_var_name from t_sys_system");
  EXPECT_EQ(shown(rows.rows()),
            (std::vector<std::vector<std::string>>{{"Is_Distributed", "分店/配送中心"}}));
  auto databases = ok(*again, "select name, dbid from master.dbo.sysdatabases order by dbid");
  EXPECT_EQ(shown(databases.rows()),
            (std::vector<std::vector<std::string>>{
                {"master", "1"}, {"tempdb", "2"}, {"model", "3"}, {"msdb", "4"}, {"shop", "5"}}));
  EXPECT_EQ(databases.last_columns().at(0).name, "name");

  // A catalog that is not one stops the engine from starting instead of being replaced.
  again.reset();
  engine_.reset();
  write_file(".standin/catalog.json",
             "{\"format\": \"db_install_pos stand-in catalog\", \"version\": 1, \"logins\": 7");
  EXPECT_THROW(make_engine(root_, kSaPassword), std::runtime_error);
}

}  // namespace
}  // namespace standin::testing
