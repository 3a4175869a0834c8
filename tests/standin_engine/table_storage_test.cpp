// Where rows live: each table's file, appended to by INSERT without touching the catalog,
// rewritten by UPDATE and DELETE, surviving a restart, a write cut short and a catalog of the
// first format that still held rows itself.
#include <filesystem>
#include <fstream>

#include "tests/standin_engine/engine_fixture.h"

namespace standin::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class StandinEngineStorage : public EngineTest {
 protected:
  // The file of the only table a database's folder holds.
  std::filesystem::path only_table_file(const std::string& storage) {
    std::filesystem::path found;
    for (const auto& entry : std::filesystem::directory_iterator(file(".standin/data/" + storage)))
      found = entry.path();
    return found;
  }
};

TEST_F(StandinEngineStorage, InsertAppendsWithoutRewritingTheCatalog) {
  auto sa = connect();
  std::filesystem::create_directories(file("data"));
  ok(*sa, "CREATE DATABASE shop ON (NAME = shop, FILENAME = 'c:\\data\\shop.mdf')");
  ok(*sa, "CREATE TABLE shop..t (id int NOT NULL, name nvarchar(20) NULL)");
  const std::string catalog = read_file(".standin/catalog.json");
  for (int i = 1; i <= 50; ++i)
    ok(*sa, "INSERT INTO shop..t VALUES (" + std::to_string(i) + ", N'第" + std::to_string(i) +
                "'), (" + std::to_string(-i) + ", NULL)");
  EXPECT_EQ(read_file(".standin/catalog.json"), catalog);
  EXPECT_EQ(shown(ok(*sa, "select count(*), sum(id) from shop..t where name is not null").rows()),
            (Rows{{"50", "1275"}}));

  ok(*sa, "UPDATE shop..t SET name = N'改' WHERE id = 7 DELETE FROM shop..t WHERE id < 0");
  ok(*sa, "INSERT INTO shop..t VALUES (99, N'后')");
  restart();
  sa = connect();
  EXPECT_EQ(shown(ok(*sa, "select count(*) from shop..t").rows()), (Rows{{"51"}}));
  EXPECT_EQ(shown(ok(*sa, "select name from shop..t where id in (7, 99) order by id").rows()),
            (Rows{{"改"}, {"后"}}));
  EXPECT_THAT(run(*sa, "DROP TABLE shop..t, shop..missing").error_numbers(),
              ::testing::ElementsAre(3701));
  EXPECT_THAT(run(*sa, "select * from shop..t").error_numbers(), ::testing::ElementsAre(208));
  ok(*sa, "CREATE TABLE shop..t (id int)");
  EXPECT_EQ(shown(ok(*sa, "select count(*) from shop..t").rows()), (Rows{{"0"}}));
}

TEST_F(StandinEngineStorage, AnAppendCutShortLeavesTheRowsBeforeIt) {
  auto sa = connect();
  std::filesystem::create_directories(file("data"));
  ok(*sa, "CREATE DATABASE kept ON (NAME = kept, FILENAME = 'c:\\data\\kept.mdf')");
  ok(*sa, "CREATE TABLE kept..t (v int) INSERT INTO kept..t VALUES (1), (2)");
  std::string storage;
  for (const auto& entry : std::filesystem::directory_iterator(file(".standin/data")))
    if (entry.path().filename().string().rfind("db", 0) == 0)
      storage = entry.path().filename().string();
  sa.reset();
  engine_.reset();
  // A server stopped in the middle of the next append leaves part of a frame at the end.
  std::ofstream(only_table_file(storage), std::ios::binary | std::ios::app)
      << std::string("\x40\0\0\0\x05\0\0\0\x01\x02\x03", 11);
  engine_ = make_engine(root_, kSaPassword);
  sa = connect();
  EXPECT_EQ(shown(ok(*sa, "select v from kept..t").rows()), (Rows{{"1"}, {"2"}}));
  ok(*sa, "INSERT INTO kept..t VALUES (3)");
  EXPECT_EQ(shown(ok(*sa, "select v from kept..t").rows()), (Rows{{"1"}, {"2"}, {"3"}}));
  restart();
  sa = connect();
  EXPECT_EQ(shown(ok(*sa, "select v from kept..t").rows()), (Rows{{"1"}, {"2"}, {"3"}}));
}

TEST_F(StandinEngineStorage, RowsMoveOutOfACatalogOfTheFirstFormat) {
  engine_.reset();
  write_file(".standin/catalog.json", R"({"format": "db_install_pos stand-in catalog",
    "version": 1, "next_object_id": 1001,
    "logins": [{"name": "sa", "password": "x", "default_database": "master",
                "server_roles": ["sysadmin"]}],
    "databases": [{"name": "master", "dbid": 1, "files": [{"logical_name": "master",
      "physical_name": "C:\\m.mdf", "is_log": false}],
      "tables": [{"name": "old", "object_id": 1000, "columns": [{"name": "c",
        "type": "nvarchar", "length": 10, "nullable": true}], "rows": [["一"], [null]]}]}]})");
  engine_ = make_engine(root_, kSaPassword);
  auto sa = connect();
  EXPECT_EQ(shown(ok(*sa, "select c from master..old").rows()), (Rows{{"一"}, {"NULL"}}));
  EXPECT_EQ(read_file(".standin/catalog.json").find("\"rows\""), std::string::npos);
  EXPECT_EQ(shown(ok(*sa, "select suser_sname(sid) from sysdatabases").rows()), (Rows{{"sa"}}));
}

// Remembers, at each "N percent processed.", how many bytes the tables' files hold.
class ProgressProbe : public RecordingOutput {
 public:
  explicit ProgressProbe(std::filesystem::path data) : data_(std::move(data)) {}
  void message(const Message& message) override {
    if (message.number == 3211) bytes_at_percent.push_back(bytes());
    RecordingOutput::message(message);
  }
  std::uintmax_t bytes() const {
    std::uintmax_t total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data_))
      if (entry.is_regular_file()) total += entry.file_size();
    return total;
  }
  std::vector<std::uintmax_t> bytes_at_percent;

 private:
  std::filesystem::path data_;
};

TEST_F(StandinEngineStorage, RestoreReportsItsPercentagesAsTheRowsArrive) {
  auto sa = connect();
  std::filesystem::create_directories(file("data"));
  ok(*sa, "CREATE DATABASE big ON (NAME = big, FILENAME = 'c:\\data\\big.mdf')");
  ok(*sa, "CREATE TABLE big..t (id int, payload nvarchar(2000))");
  const std::string payload(2000, 'x');
  for (int statement = 0; statement < 40; ++statement) {
    std::string insert = "INSERT INTO big..t VALUES ";
    for (int row = 0; row < 200; ++row)
      insert +=
          std::string(row == 0 ? "" : ", ") + "(" + std::to_string(row) + ", N'" + payload + "')";
    ok(*sa, insert);
  }
  ok(*sa, "BACKUP DATABASE big TO DISK = 'c:\\big.bak' DROP DATABASE big");
  const std::uintmax_t before = ProgressProbe(file(".standin/data")).bytes();

  ProgressProbe probe(file(".standin/data"));
  sa->execute_batch("RESTORE DATABASE big FROM DISK = 'c:\\big.bak' WITH STATS = 10", probe);
  ASSERT_FALSE(probe.any_error()) << probe.errors()[0].text;
  ASSERT_EQ(probe.bytes_at_percent.size(), 10u);
  const std::uintmax_t restored = probe.bytes() - before;
  EXPECT_GT(restored, 15u << 20);
  // Each step comes once its share of the rows is there, and before the rest is.
  for (std::size_t i = 0; i + 1 < 10; ++i) {
    std::uintmax_t copied = probe.bytes_at_percent[i] - before;
    EXPECT_GE(copied * 100, (i + 1) * 10 * restored - restored) << "at " << (i + 1) * 10 << "%";
    EXPECT_LT(copied, restored) << "at " << (i + 1) * 10 << "%";
  }
  EXPECT_EQ(shown(ok(*sa, "select count(*) from big..t").rows()), (Rows{{"8000"}}));
}

}  // namespace
}  // namespace standin::testing
