// The general T-SQL the stand-in answers: tables and rows, batches, the housekeeping a
// client sends after login, transactions and RPC forms.
#include "tests/standin_engine/engine_fixture.h"

namespace standin::testing {
namespace {

using ::testing::ElementsAre;
using Rows = std::vector<std::vector<std::string>>;

class StandinEngineSql : public EngineTest {};

TEST_F(StandinEngineSql, TablesKeepTypesDefaultsAndRowCounts) {
  auto sa = connect();
  ok(*sa,
     "CREATE TABLE dbo.items (id int NOT NULL PRIMARY KEY, name nvarchar(10) NULL, code char(3) "
     "DEFAULT 'x',\n"
     "  qty smallint NOT NULL DEFAULT 1, note varchar(max))");
  auto inserted = ok(
      *sa, "insert into items (id, name) values (1, N'一'), (2, 'two'), (3, NULL) -- three rows");
  EXPECT_EQ(inserted.dones().back().row_count, 3);
  ok(*sa, "insert items values (4, 'four', 'abc', 7, 'long /* not a comment */ text')");

  auto all = ok(*sa, "select * from items order by id desc");
  EXPECT_EQ(shown(all.rows()), (Rows{{"4", "four", "abc", "7", "long /* not a comment */ text"},
                                     {"3", "NULL", "x  ", "1", "NULL"},
                                     {"2", "two", "x  ", "1", "NULL"},
                                     {"1", "一", "x  ", "1", "NULL"}}));
  std::vector<std::string> names;
  for (const auto& column : all.last_columns()) names.push_back(column.name);
  EXPECT_THAT(names, ElementsAre("id", "name", "code", "qty", "note"));
  EXPECT_EQ(all.last_columns()[0].type, Column::Type::Int);
  EXPECT_FALSE(all.last_columns()[0].nullable);
  EXPECT_EQ(all.last_columns()[1].max_chars, 10);
  EXPECT_EQ(all.dones().back().row_count, 4);

  EXPECT_EQ(ok(*sa, "update items set qty = qty + 10, name = 'X' where code = 'X' and id >= 2")
                .dones()
                .back()
                .row_count,
            2);
  EXPECT_EQ(
      shown(
          ok(*sa, "select count(*), sum(qty), max(name), min(id) from items where name is not null")
              .rows()),
      (Rows{{"4", "30", "一", "1"}}));
  EXPECT_EQ(shown(ok(*sa,
                     "select top 2 i.id as [key], upper(name) from items i where name like '%x%' "
                     "or id in (1) "
                     "order by 1")
                      .rows()),
            (Rows{{"1", "一"}, {"2", "X"}}));
  EXPECT_EQ(ok(*sa, "delete from items where id <> 4").dones().back().row_count, 3);

  struct Failure {
    const char* sql;
    std::vector<int> numbers;
  };
  const std::vector<Failure> failures = {
      {"insert into items (id) values (NULL)", {515, 3621}},
      {"insert into items (name) values ('no id')", {515, 3621}},
      {"insert into items (id) values ('seven')", {245}},
      {"insert into items (id, qty) values (9, 70000)", {8115, 3621}},
      {"insert into items (id) values (1, 2)", {110}},
      {"insert into items values (1)", {213}},
      {"insert into items (nope) values (1)", {207}},
      {"CREATE TABLE items (a int)", {2714}},
      {"CREATE TABLE bad (a money)", {2715}},
      {"select id from items a, items b", {209}},
      {"select zz.id from items", {4104}},
      {"select name, count(*) from items", {8120}},
      {"select 1/0", {8134}},
  };
  for (const auto& each : failures)
    EXPECT_EQ(run(*sa, each.sql).message_numbers(), each.numbers) << each.sql;
  EXPECT_EQ(shown(ok(*sa, "select count(*) from items").rows()),
            (Rows{{"1"}}));  // nothing half-done

  ok(*sa, "SET NOCOUNT ON");
  EXPECT_EQ(ok(*sa, "delete items").dones().back().row_count, std::nullopt);
  ok(*sa, "DROP TABLE items");
  EXPECT_THAT(run(*sa, "select * from items").error_numbers(), ElementsAre(208));
  EXPECT_THAT(run(*sa, "DROP TABLE items").error_numbers(), ElementsAre(3701));
  ok(*sa, "DROP TABLE IF EXISTS items");
}

TEST_F(StandinEngineSql, BatchesStopAtCompileErrorsAndGoOnAfterRunTimeErrors) {
  auto sa = connect();
  struct Case {
    const char* sql;
    Rows rows;
    std::vector<int> errors;
    std::size_t dones;
  };
  const std::vector<Case> cases = {
      {"select 1; select * from nosuch; select 2", {{"1"}}, {208}, 2},
      {"select 1 exec sp_droplogin nobody select 2", {{"1"}, {"2"}}, {15007}, 3},
      {"CREATE TABLE half (a int) select 1 select from", {}, {156}, 1},  // nothing runs
      {"/* only a comment */ -- and another", {}, {}, 1},
      {"", {}, {}, 1},
      {"IF @@TRANCOUNT > 0 COMMIT TRAN", {}, {}, 1},
      {"BEGIN select 1; select 2 END", {{"1"}, {"2"}}, {}, 2},
      {"IF EXISTS (select * from sysdatabases where name = 'master') select 'yes' ELSE select 'no'",
       {{"yes"}},
       {},
       1},
  };
  for (const auto& each : cases) {
    auto out = run(*sa, each.sql);
    EXPECT_EQ(shown(out.rows()), each.rows) << each.sql;
    EXPECT_EQ(out.error_numbers(), each.errors) << each.sql;
    EXPECT_EQ(out.dones().size(), each.dones) << each.sql;
  }
  EXPECT_THAT(run(*sa, "select * from half").error_numbers(), ElementsAre(208));
}

TEST_F(StandinEngineSql, HousekeepingAfterLoginIsAnswered) {
  auto sa = connect();
  for (const char* setting :
       {"SET TEXTSIZE 2147483647", "set quoted_identifier on", "SET ANSI_NULLS ON",
        "SET ANSI_WARNINGS ON", "SET ANSI_PADDING ON", "SET CONCAT_NULL_YIELDS_NULL ON",
        "SET ARITHABORT ON", "SET LANGUAGE us_english", "SET DATEFORMAT mdy", "SET DATEFIRST 7",
        "SET LOCK_TIMEOUT -1", "SET IMPLICIT_TRANSACTIONS OFF",
        "SET TRANSACTION ISOLATION LEVEL READ COMMITTED", "SET NOCOUNT OFF",
        "SET ANSI_NULL_DFLT_ON, XACT_ABORT ON", "select 1", "IF @@TRANCOUNT > 0 ROLLBACK",
        "BEGIN TRANSACTION; COMMIT WORK", "exec sp_who"})
    ok(*sa, setting);
  EXPECT_THAT(run(*sa, "SET FROBNICATE ON").error_numbers(), ElementsAre(195));

  auto facts = ok(*sa,
                  "SELECT @@VERSION, @@SPID, @@SERVERNAME, @@TRANCOUNT, DB_NAME(), "
                  "SERVERPROPERTY('ProductVersion'), "
                  "SUSER_SNAME(), IS_SRVROLEMEMBER('sysadmin')");
  ASSERT_EQ(facts.rows().size(), 1u);
  EXPECT_EQ(
      shown(facts.rows())[0],
      (std::vector<std::string>{engine_->version_text(), std::to_string(sa->spid()),
                                engine_->server_name(), "0", "master", "15.0.2000.5", "sa", "1"}));
  EXPECT_EQ(facts.last_columns()[0].name, "");
  EXPECT_EQ(facts.last_columns()[1].type, Column::Type::Int);

  // With implicit transactions a table statement opens a transaction, which CREATE DATABASE
  // refuses.
  ok(*sa, "SET IMPLICIT_TRANSACTIONS ON select count(*) from sysdatabases");
  EXPECT_EQ(shown(ok(*sa, "select @@TRANCOUNT").rows()), (Rows{{"1"}}));
  EXPECT_THAT(run(*sa, "CREATE DATABASE late").error_numbers(), ElementsAre(226));
  ok(*sa, "IF @@TRANCOUNT > 0 COMMIT SET IMPLICIT_TRANSACTIONS OFF CREATE DATABASE late");
}

TEST_F(StandinEngineSql, RpcParametersBindByNameOrPosition) {
  auto sa = connect();
  const std::string query =
      "select name from master.dbo.sysdatabases where name = @P1 or dbid = @P2 order by dbid";
  auto positional =
      rpc(*sa, "sp_executesql",
          {{"", query}, {"", "@P1 nvarchar(20), @P2 int"}, {"", "tempdb"}, {"", std::int64_t{4}}});
  EXPECT_EQ(shown(positional.rows()), (Rows{{"tempdb"}, {"msdb"}}));
  auto named = rpc(*sa, "master.dbo.sp_executesql",
                   {{"@stmt", query},
                    {"@params", "@P1 nvarchar(20), @P2 int"},
                    {"@P2", std::int64_t{1}},
                    {"@P1", "x"}});
  EXPECT_EQ(shown(named.rows()), (Rows{{"master"}}));
  EXPECT_EQ(named.last_return_status(), 0);
  EXPECT_FALSE(named.dones().back().error);

  auto missing =
      rpc(*sa, "sp_executesql", {{"", query}, {"", "@P1 nvarchar(20), @P2 int"}, {"@P1", "x"}});
  EXPECT_THAT(missing.error_numbers(), ElementsAre(8178));
  EXPECT_EQ(missing.last_return_status(), 1);
  // An ordinary procedure by RPC, with its return status.
  auto added = rpc(*sa, "sp_addlogin", {{"@loginame", "rpc_login"}, {"@passwd", "pw"}});
  EXPECT_FALSE(added.any_error());
  EXPECT_EQ(added.last_return_status(), 0);
  EXPECT_NE(connect("rpc_login", "pw"), nullptr);
  auto again = rpc(*sa, "sp_addlogin", {{"", "rpc_login"}, {"", "pw"}});
  EXPECT_THAT(again.error_numbers(), ElementsAre(15025));
  EXPECT_EQ(again.last_return_status(), 1);
  auto prepexec =
      rpc(*sa, "sp_prepexec",
          {{"", Value{}, true}, {"", "@P1 int"}, {"", "select @P1 + 1"}, {"", std::int64_t{41}}});
  EXPECT_EQ(shown(prepexec.rows()), (Rows{{"42"}}));
  EXPECT_EQ(prepexec.return_values().size(), 1u);
  auto output = rpc(*sa, "sp_executesql",
                    {{"", "set @y = @x + 1"},
                     {"", "@x int, @y int OUTPUT"},
                     {"", std::int64_t{3}},
                     {"", Value{}, true}});
  ASSERT_EQ(output.return_values().size(), 1u);
  EXPECT_EQ(output.return_values()[0].name, "@y");
  EXPECT_EQ(show(output.return_values()[0].value), "4");
}

// sp_addlogin's @sid is varbinary(16): a longer value is cut to its first 16 bytes.
TEST_F(StandinEngineSql, AddLoginKeepsTheSidItIsGiven) {
  auto sa = connect();
  ok(*sa, "exec sp_addlogin 'exact', 'pw', @sid = 0x0102030405060708090A0B0C0D0E0F10");
  ok(*sa, "exec sp_addlogin 'longer', 'pw', 'master', NULL, 0xA1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1");
  EXPECT_EQ(ok(*sa, "select suser_sid('exact'), suser_sid('longer')").rows(),
            (std::vector<std::vector<Value>>{
                {Bytes{"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10"},
                 Bytes{"\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF\xB0"}}}));
  EXPECT_NE(connect("longer", "pw"), nullptr);
}

// EXEC of sp_executesql and its kin in a batch: an OUTPUT argument, by position or by name,
// takes the value the call hands back.
TEST_F(StandinEngineSql, ExecHandsOutputValuesBackToTheVariablesPassed) {
  auto sa = connect();
  const std::vector<std::pair<std::string, Rows>> cases = {
      {"DECLARE @v int EXEC sp_executesql N'SET @x = 5', N'@x int OUTPUT', @v OUTPUT SELECT @v",
       {{"5"}}},
      {"DECLARE @v int EXEC sp_executesql N'SET @x = 5', N'@x int OUTPUT', @x = @v OUTPUT "
       "SELECT @v",
       {{"5"}}},
      {"DECLARE @a int, @b int EXEC sp_executesql N'SET @y = @x * 2 SET @z = @x + 1', "
       "N'@x int, @y int OUTPUT, @z int OUTPUT', 4, @a OUTPUT, @b OUTPUT SELECT @a, @b",
       {{"8", "5"}}},
      {"DECLARE @a int, @b int EXEC sp_executesql @stmt = N'SET @y = 1 SET @z = 2', "
       "@params = N'@y int OUTPUT, @z int OUTPUT', @z = @a OUTPUT, @y = @b OUTPUT SELECT @a, @b",
       {{"2", "1"}}},
      // Without OUTPUT at the call the variable keeps its value.
      {"DECLARE @v int = 1 EXEC sp_executesql N'SET @x = 5', N'@x int OUTPUT', @v SELECT @v",
       {{"1"}}},
      {"DECLARE @h int EXEC sp_prepare @h OUTPUT, N'@p int', N'SELECT @p + 1' "
       "EXEC sp_execute @h, 41",
       {{"42"}}},
      {"DECLARE @h int EXEC sp_prepexec @h OUTPUT, N'@p int', N'SELECT @p', 7 "
       "EXEC sp_execute @h, 8",
       {{"7"}, {"8"}}},
  };
  for (const auto& [sql, rows] : cases) EXPECT_EQ(shown(ok(*sa, sql).rows()), rows) << sql;
}

// A result column of a variable or a CAST has the declared type, whatever the value.
TEST_F(StandinEngineSql, VariablesAndCastsKeepTheirDeclaredTypes) {
  auto sa = connect();
  auto selected = ok(*sa,
                     "DECLARE @b varbinary(4) = 0x0102030405, @n int, @s nvarchar(40) = N'abc', "
                     "@none varbinary(8)\n"
                     "SELECT @b, @n, @s, @none, CAST(258 AS varbinary(4)), "
                     "CONVERT(varbinary(8), 'ab'), NULL");
  EXPECT_EQ(selected.rows(),
            (std::vector<std::vector<Value>>{
                {Bytes{std::string("\x01\x02\x03\x04", 4)}, Value{}, std::string("abc"), Value{},
                 Bytes{std::string("\0\0\x01\x02", 4)}, Bytes{"ab"}, Value{}}}));
  struct Shape {
    Column::Type type;
    int max_chars;
  };
  const std::vector<Shape> expected = {{Column::Type::VarBinary, 4}, {Column::Type::Int, 0},
                                       {Column::Type::NVarChar, 40}, {Column::Type::VarBinary, 8},
                                       {Column::Type::VarBinary, 4}, {Column::Type::VarBinary, 8},
                                       {Column::Type::Int, 0}};
  auto columns = selected.last_columns();
  ASSERT_EQ(columns.size(), expected.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    EXPECT_EQ(columns[i].type, expected[i].type) << "column " << i;
    if (expected[i].max_chars > 0) {
      EXPECT_EQ(columns[i].max_chars, expected[i].max_chars) << "column " << i;
    }
  }
  EXPECT_EQ(
      shown(ok(*sa, "DECLARE @b varbinary(2) SET @b = 0x0A0B0C SELECT DATALENGTH(@b)").rows()),
      (Rows{{"2"}}));
}

// The TDS side turns the done() right after return_status() into the call's DONEPROC, so
// every call must end with exactly that pair (plus OUTPUT values between them).
TEST_F(StandinEngineSql, CallsEndWithReturnStatusThenOneDone) {
  auto sa = connect();
  auto shape = [](const RecordingOutput& out) {
    std::string kinds;
    for (const auto& event : out.events) kinds += "MCRDXFSV"[event.index()];
    return kinds;
  };
  struct Case {
    const char* title;
    std::string procedure;
    std::vector<RpcParameter> parameters;
    std::string expected;  // M message, C columns, R row, D done, S status, V output value
  };
  const std::vector<Case> cases = {
      {"procedure", "sp_addlogin", {{"", "shape"}, {"", "pw"}}, "SD"},
      {"failing procedure", "dbo.sp_addlogin", {{"", "shape"}, {"", "pw"}}, "MSD"},
      {"procedure with rows", "sp_who", {{"", "sa"}}, "CRSD"},
      {"unknown procedure", "sp_nothing", {}, "MD"},
      {"statement inside", "sp_executesql", {{"", "select 1"}}, "CRDSD"},
      {"two statements inside", "sp_executesql", {{"", "select 1 select 2"}}, "CRDCRDSD"},
      {"failing statement inside", "sp_executesql", {{"", "select * from nosuch"}}, "MDSD"},
      {"prepare", "sp_prepare", {{"", Value{}, true}, {"", ""}, {"", "select 1"}}, "SVD"},
  };
  for (const auto& each : cases)
    EXPECT_EQ(shape(rpc(*sa, each.procedure, each.parameters)), each.expected) << each.title;
  EXPECT_EQ(shape(run(*sa, "exec sp_who 'sa' select 1")), "CRSDCRD");
}

}  // namespace
}  // namespace standin::testing
