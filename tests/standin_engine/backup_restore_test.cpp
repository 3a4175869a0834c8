// BACKUP and RESTORE with the stand-in's own backup files.
#include <filesystem>

#include "tests/standin_engine/engine_fixture.h"

namespace standin::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using Rows = std::vector<std::vector<std::string>>;

class StandinEngineBackup : public EngineTest {
 protected:
  void SetUp() override { std::filesystem::create_directories(file("data")); }
};

TEST_F(StandinEngineBackup, BackupSetsAppendAndRestoreByFileNumber) {
  auto sa = connect();
  ok(*sa,
     "CREATE DATABASE src ON (NAME = src_dat, FILENAME = 'c:\\data\\src.mdf') LOG ON (NAME = "
     "src_log, FILENAME = "
     "'c:\\data\\src.ldf')");
  ok(*sa, "CREATE TABLE src.dbo.t (v nvarchar(10)) INSERT INTO src..t VALUES (N'第一')");
  auto first = ok(*sa, "BACKUP DATABASE src TO DISK = N'c:\\src.bak' WITH INIT, STATS = 50");
  EXPECT_THAT(first.message_numbers(), ElementsAre(3211, 3211, 4035, 4035, 3014));
  EXPECT_THAT(first.message_texts()[4], StartsWith("BACKUP DATABASE successfully processed "));
  EXPECT_EQ(read_file("src.bak").rfind("DB_INSTALL_POS STAND-IN BACKUP 2\n", 0), 0u);

  ok(*sa, "UPDATE src.dbo.t SET v = N'第二'");
  auto second = ok(*sa, "BACKUP DATABASE src TO DISK = 'c:\\src.bak'");  // appends a second set
  EXPECT_EQ(second.message_texts()[1],
            "Processed 2 pages for database 'src', file 'src_log' on file 2.");
  EXPECT_EQ(ok(*sa, "RESTORE HEADERONLY FROM DISK = 'c:\\src.bak'")
                .shown_columns({"DatabaseName", "Position", "BackupType"}),
            (Rows{{"src", "1", "1"}, {"src", "2", "1"}}));
  EXPECT_EQ(ok(*sa, "RESTORE HEADERONLY FROM DISK = 'c:\\src.bak' WITH FILE = 2")
                .shown_columns({"DatabaseName", "Position"}),
            (Rows{{"src", "2"}}));
  EXPECT_THAT(
      run(*sa, "RESTORE HEADERONLY FROM DISK = 'c:\\src.bak' WITH FILE = 3").error_numbers(),
      ElementsAre(4038, 3013));
  EXPECT_EQ(ok(*sa, "RESTORE FILELISTONLY FROM DISK = 'c:\\src.bak' WITH FILE = 2")
                .shown_columns({"LogicalName", "PhysicalName", "Type", "FileGroupName", "FileID"}),
            (Rows{{"src_dat", "c:\\data\\src.mdf", "D", "PRIMARY", "1"},
                  {"src_log", "c:\\data\\src.ldf", "L", "NULL", "2"}}));

  for (int set : {1, 2}) {
    std::string name = "copy" + std::to_string(set);
    ok(*sa, "RESTORE DATABASE " + name + " FROM DISK = 'c:\\src.bak' WITH FILE = " +
                std::to_string(set) + ", MOVE 'src_dat' TO 'c:\\data\\" + name +
                ".mdf', MOVE 'src_log' TO 'c:\\data\\" + name + ".ldf'");
    EXPECT_TRUE(std::filesystem::exists(file("data/" + name + ".mdf")));
  }
  EXPECT_EQ(shown(ok(*sa, "select v from copy1..t").rows()), (Rows{{"第一"}}));
  EXPECT_EQ(shown(ok(*sa, "select v from copy2.dbo.t").rows()), (Rows{{"第二"}}));
  EXPECT_THAT(
      run(*sa, "RESTORE DATABASE copy3 FROM DISK = 'c:\\src.bak' WITH FILE = 3").error_numbers(),
      ElementsAre(4038, 3013));
  EXPECT_THAT(run(*sa, "BACKUP DATABASE src TO DISK = 'c:\\nowhere\\src.bak'").error_numbers(),
              ElementsAre(3201, 3013));
  EXPECT_THAT(run(*sa, "BACKUP DATABASE nodb TO DISK = 'c:\\x.bak'").error_numbers(),
              ElementsAre(911, 3013));
}

TEST_F(StandinEngineBackup, StatsReportsItsStepsUpToOneHundredPercent) {
  auto sa = connect();
  ok(*sa, "CREATE DATABASE src");
  const std::vector<std::pair<std::string, std::vector<int>>> cases = {
      {"STATS", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
      {"STATS = 25", {25, 50, 75, 100}},
      {"STATS = 0", {}},
      {"STATS = 100", {100}},
      {"STATS = 150", {100}},
      {"STATS = 4294967306", {100}},  // more than an int holds
  };
  for (const auto& [option, percents] : cases) {
    SCOPED_TRACE(option);
    std::vector<std::string> expected;
    for (int percent : percents)
      expected.push_back(std::to_string(percent) + " percent processed.");
    for (const std::string statement :
         {"BACKUP DATABASE src TO DISK = 'c:\\src.bak' WITH INIT, ",
          "RESTORE DATABASE src FROM DISK = 'c:\\src.bak' WITH REPLACE, "}) {
      auto out = ok(*sa, statement + option);
      std::vector<std::string> progress;
      for (const auto& message : out.messages())
        if (message.number == 3211) progress.push_back(message.text);
      EXPECT_EQ(progress, expected) << statement;
    }
  }
}

TEST_F(StandinEngineBackup, RestoreWithReplaceTakesOverTheDatabaseAndItsNewFiles) {
  make_template("tpl.dat");
  auto sa = connect();
  ok(*sa,
     "CREATE DATABASE shop ON (NAME = shop_a, FILENAME = 'c:\\data\\old.mdf') LOG ON (NAME = "
     "shop_b, FILENAME = "
     "'c:\\data\\old.ldf')");
  ok(*sa, "CREATE TABLE shop..leftover (a int)");
  auto dbid = ok(*sa, "select db_id('shop')").rows();
  ok(*sa,
     "RESTORE DATABASE shop FROM DISK = N'c:\\tpl.dat' WITH REPLACE, MOVE N'verava9_data' TO "
     "N'c:\\data\\new.mdf', "
     "MOVE N'verava9_log' TO N'c:\\data\\new.ldf'");
  EXPECT_FALSE(std::filesystem::exists(file("data/old.mdf")));
  EXPECT_FALSE(std::filesystem::exists(file("data/old.ldf")));
  EXPECT_TRUE(std::filesystem::exists(file("data/new.mdf")));
  EXPECT_EQ(shown(ok(*sa, "select db_id('shop')").rows()), shown(dbid));
  EXPECT_THAT(run(*sa, "select * from shop..leftover").error_numbers(), ElementsAre(208));
  EXPECT_EQ(shown(ok(*sa, "select count(*) from shop.dbo.t_sys_system").rows()), (Rows{{"2"}}));

  // Without STATS there is no progress; a restore in the database itself is refused.
  auto quiet =
      ok(*sa,
         "RESTORE DATABASE shop FROM DISK = N'c:\\tpl.dat' WITH REPLACE, MOVE N'verava9_data' TO "
         "N'c:\\data\\new.mdf', MOVE N'verava9_log' TO N'c:\\data\\new.ldf'");
  EXPECT_THAT(quiet.message_numbers(), ElementsAre(4035, 4035, 3014));
  ok(*sa, "use shop");
  EXPECT_THAT(
      run(*sa, "RESTORE DATABASE shop FROM DISK = N'c:\\tpl.dat' WITH REPLACE").error_numbers(),
      ElementsAre(3102, 3013));
}

}  // namespace
}  // namespace standin::testing
