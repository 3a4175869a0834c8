// Nothing a client sends and no damaged file may bring the engine down: every request ends
// with done(), errors as messages.
#include <filesystem>
#include <random>

#include "tests/standin_engine/engine_fixture.h"

namespace standin::testing {
namespace {

std::string chain(const std::string& head, const std::string& link, int times) {
  std::string text = head;
  for (int i = 0; i < times; ++i) text += link;
  return text;
}

class StandinEngineRobustness : public EngineTest {
 protected:
  // Runs and checks that the answer is well formed.
  void survive(Connection& connection, const std::string& sql) {
    RecordingOutput out;
    try {
      connection.execute_batch(sql, out);
    } catch (const DropConnection&) {
      ADD_FAILURE() << "dropped on: " << sql;
      return;
    }
    ASSERT_FALSE(out.dones().empty()) << sql;
    EXPECT_TRUE(std::holds_alternative<RecordingOutput::Done>(out.events.back())) << sql;
  }
};

TEST_F(StandinEngineRobustness, OddTextIsAnsweredNotFatal) {
  auto sa = connect();
  const std::vector<std::string> inputs = {
      "'",
      "N'",
      "[",
      "\"",
      "/*",
      "/* /* */",
      "--",
      ";;;",
      "(",
      ")",
      "select",
      "select (((((1",
      "exec",
      "exec [",
      std::string("select '\0'", 10),
      "\xff\xfe\x80",
      "select 99999999999999999999999",
      "select -9223372036854775808 - 1",
      "select 9223372036854775807 * 2",
      "select 1 % 0",
      "RESTORE DATABASE x FROM DISK = ''",
      "BACKUP DATABASE master TO DISK = 'c:\\..\\..\\escape.bak'",
      "CREATE DATABASE [../../x] ON (NAME = a, FILENAME = 'relative.mdf')",
      "use [x",
      "set",
      "set @x = 1",
      "insert into",
      "select * from sysdatabases a join",
      "if",
      "begin",
      "begin select 1",
      "exec sp_executesql",
      "exec sp_executesql 5",
      "exec sp_executesql N'select @P1', N'@P1 int'",
      "select count(*) from (select 1)",
      "select top -1 * from sysdatabases",
      "select cast('abc' as int)",
      "select convert(nvarchar(2), 'abcdef')",
      "dbo.sp_addlogin",
      "dbo.sp_addlogin NULL, NULL",
      "sp_defaultdb @loginame = 'sa'",
      "sp_who @nope = 1",
      std::string(300, '('),
      "select " + std::string(2000, '-') + "1",
      "select 1 " + std::string(500, ';'),
      chain("select 1", " + 1", 100000),
      chain("select 1 where 1 = 1", " and 1 = 1", 100000),
      chain("select 1 where 1 = 1", " or not 1 = 1", 100000),
      chain("", "if 1 = 1 ", 100000) + "select 1",
      chain("", "begin ", 100000),
      chain("select ", "count(", 100000),
  };
  for (const auto& input : inputs) survive(*sa, input);

  // A fixed-seed soup of tokens the grammar knows, in orders it does not.
  const std::vector<std::string> words = {
      "select", "from",     "where", "insert", "into", "values",      "create",
      "table",  "database", "drop",  "exec",   "use",  "restore",     "backup",
      "disk",   "=",        "(",     ")",      ",",    ";",           "'x'",
      "N'y'",   "[z]",      "\"q\"", "1",      "@P1",  "@@spid",      "sysdatabases",
      "master", "dbo",      ".",     "*",      "and",  "or",          "not",
      "null",   "is",       "set",   "on",     "off",  "if",          "begin",
      "end",    "count",    "with",  "move",   "to",   "sp_addlogin", "order",
      "by",     "-",        "+",     "like",   "in",   "tran",        "commit"};
  std::mt19937 random(20240531);
  for (int round = 0; round < 1500; ++round) {
    std::string sql;
    int length = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) sql += words[random() % words.size()] + " ";
    survive(*sa, sql);
  }
}

TEST_F(StandinEngineRobustness, OddRpcRequestsAreAnswered) {
  auto sa = connect();
  const std::vector<std::pair<std::string, std::vector<RpcParameter>>> requests = {
      {"sp_executesql", {}},
      {"sp_executesql", {{"", std::int64_t{5}}}},
      {"sp_executesql",
       {{"", "select @P1"}, {"", "@P1 int"}, {"", std::int64_t{1}}, {"", std::int64_t{2}}}},
      {"sp_executesql", {{"", "select 1"}, {"", "@P1 nvarchar(4"}}},
      {"sp_execute", {{"", "not a handle"}}},
      {"sp_execute", {}},
      {"sp_prepare", {{"", Value{}}, {"", ""}, {"", "select from"}}},
      {"sp_unprepare", {{"", std::int64_t{12345}}}},
      {"", {}},
      {"[", {}},
      {"nosuch.dbo.sp_who", {}},
      {"sp_droplogin", {{"@loginame", Value{}}}},
      {"sp_addlogin", {{"@nope", "x"}}},
  };
  for (const auto& [procedure, parameters] : requests) {
    RecordingOutput out;
    sa->execute_rpc(procedure, parameters, out);
    ASSERT_FALSE(out.dones().empty()) << procedure;
    EXPECT_TRUE(std::holds_alternative<RecordingOutput::Done>(out.events.back())) << procedure;
  }
}

TEST_F(StandinEngineRobustness, BackupsThatAreNotWholeAnswerEachRestoreAsSqlServerDoes) {
  auto sa = connect();
  std::filesystem::create_directories(file("data"));
  ok(*sa, "CREATE DATABASE src ON (NAME = src, FILENAME = 'c:\\data\\src.mdf')");
  ok(*sa,
     "CREATE TABLE src..t (a int, b nvarchar(20)) INSERT INTO src..t VALUES (1, N'一'), "
     "(2, N'二')");
  ok(*sa, "BACKUP DATABASE src TO DISK = 'c:\\good.bak' DROP DATABASE src");
  const std::string good = read_file("good.bak");
  EXPECT_EQ(ok(*sa, "RESTORE VERIFYONLY FROM DISK = 'c:\\good.bak'").message_texts(),
            (std::vector<std::string>{"The backup set on file 1 is valid."}));
  const std::string header = "DB_INSTALL_POS STAND-IN BACKUP 2\n";
  auto u64 = [](std::uint64_t value) {
    std::string bytes;
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    return bytes;
  };
  std::string flipped = good;
  flipped[header.size() + 12 + 8] = '\x07';  // the first value's kind in the first frame
  const std::vector<int> empty{3254, 3013}, cut{3203, 3013}, not_ours{3241, 3013}, fine{};
  struct Case {
    const char* what;
    std::string content;
    std::vector<int> restore, verify, listing;  // listing: HEADERONLY and FILELISTONLY
  };
  const Case cases[] = {
      {"an empty file", "", empty, empty, empty},
      {"only the first line", header, cut, cut, cut},
      {"rows cut short", header + "SET " + u64(5) + "abc", cut, cut, cut},
      {"half a backup", good.substr(0, good.size() / 2), cut, cut, cut},
      {"one byte short", good.substr(0, good.size() - 1), cut, cut, cut},
      {"a set that was never finished", good + "SET ", cut, cut, cut},
      {"a damaged page", flipped, {3183, 3013}, {3189, 3013}, fine},
      {"a garbled description", header + "SET " + u64(0) + std::string("\x03\0\0\0{x}", 7),
       not_ours, not_ours, not_ours},
      {"an older format", "DB_INSTALL_POS STAND-IN BACKUP 1\n{\"sets\": []}", not_ours, not_ours,
       not_ours},
      {"someone else's tape", std::string("TAPE\x00\x01\x02 not ours", 17), not_ours, not_ours,
       not_ours},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    write_file("bad.bak", each.content);
    EXPECT_EQ(run(*sa, "RESTORE DATABASE fromdamage FROM DISK = 'c:\\bad.bak'").error_numbers(),
              each.restore);
    EXPECT_EQ(run(*sa, "RESTORE VERIFYONLY FROM DISK = 'c:\\bad.bak'").error_numbers(),
              each.verify);
    EXPECT_EQ(run(*sa, "RESTORE HEADERONLY FROM DISK = 'c:\\bad.bak'").error_numbers(),
              each.listing);
    EXPECT_EQ(run(*sa, "RESTORE FILELISTONLY FROM DISK = 'c:\\bad.bak'").error_numbers(),
              each.listing);
    EXPECT_TRUE(ok(*sa, "select name from sysdatabases where name = 'fromdamage'").rows().empty());
  }
  write_file("bad.bak", "");
  EXPECT_EQ(run(*sa, "RESTORE HEADERONLY FROM DISK = 'c:\\bad.bak'").message_texts(),
            (std::vector<std::string>{"The volume on device 'c:\\bad.bak' is empty.",
                                      "RESTORE HEADERONLY is terminating abnormally."}));
  write_file("bad.bak", good.substr(0, 100));
  EXPECT_EQ(
      run(*sa, "RESTORE DATABASE fromdamage FROM DISK = 'c:\\bad.bak'").message_texts(),
      (std::vector<std::string>{"Read on \"c:\\bad.bak\" failed: 38(Reached the end of the file.)",
                                "RESTORE DATABASE is terminating abnormally."}));
  write_file("bad.bak", flipped);
  EXPECT_EQ(run(*sa, "RESTORE DATABASE fromdamage FROM DISK = 'c:\\bad.bak'").message_texts()[0],
            "RESTORE detected an error on page (1:80) in database \"fromdamage\" as read from the "
            "backup set.");
  // Nothing of the failed restores is left behind.
  restart();
  std::size_t folders = 0;
  for (const auto& entry : std::filesystem::directory_iterator(file(".standin/data"))) {
    (void)entry;
    ++folders;
  }
  EXPECT_LE(folders, 4u) << "master, tempdb, model and msdb at most";
}

}  // namespace
}  // namespace standin::testing
