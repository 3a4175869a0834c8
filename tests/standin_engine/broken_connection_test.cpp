// A client that goes away while its statement runs (killed, its connection broken): a held
// statement never runs, and a restore cut off leaves its database in the middle of a restore,
// which the server then treats as SQL Server does until it is dropped or restored over.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "tests/standin_engine/engine_fixture.h"

namespace standin::testing {
namespace {

using ::testing::ElementsAre;

class StandinBrokenConnection : public EngineTest {
 protected:
  // A database "shop" with a row of its own, and a copy of it at c:\shop.bak.
  void SetUp() override {
    std::filesystem::create_directories(file("data"));
    auto sa = connect();
    ok(*sa,
       "CREATE DATABASE shop ON PRIMARY (NAME = N'shop_data', FILENAME = N'c:\\data\\shop.mdf') "
       "LOG ON (NAME = N'shop_log', FILENAME = N'c:\\data\\shop.ldf')");
    ok(*sa,
       "use shop\nCREATE TABLE sales (id int, note nvarchar(20))\n"
       "INSERT INTO sales (id, note) VALUES (7, N'旧店')\nuse master");
    ok(*sa, "BACKUP DATABASE shop TO DISK = N'c:\\shop.bak' WITH COPY_ONLY, INIT");
  }

  // Runs `sql` held by a delay rule; the client goes away once the hold has begun. Returns
  // whether the hold was marked while it lasted.
  bool run_and_go_away(Connection& connection, const std::string& sql) {
    std::atomic<bool> gone{false};
    RecordingOutput out;
    out.gone = [&] { return gone.load(); };
    auto client = std::async(std::launch::async, [&] {
      EXPECT_THROW(connection.execute_batch(sql, out), DropConnection);
    });
    bool marked = false;
    for (int i = 0; i < 500 && !marked; ++i) {
      marked = std::filesystem::exists(file(".standin/held"));
      if (!marked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    gone = true;
    EXPECT_EQ(client.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "the hold did not end when the client went away";
    EXPECT_FALSE(std::filesystem::exists(file(".standin/held")));
    return marked;
  }

  std::vector<std::vector<std::string>> state(Connection& sa) {
    return shown(ok(sa,
                    "select state_desc, convert(nvarchar(60), databasepropertyex(name, "
                    "'Status')) from sys.databases where name = 'shop'")
                     .rows());
  }
};

TEST_F(StandinBrokenConnection, AHeldStatementWhoseClientGoesAwayNeverRuns) {
  auto client = connect();
  write_faults("delay 60000 /drop database shop/\n");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(run_and_go_away(*client, "drop database shop"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  write_faults("");
  auto sa = connect();
  EXPECT_EQ(shown(ok(*sa, "select id, note from shop.dbo.sales").rows()),
            (std::vector<std::vector<std::string>>{{"7", "旧店"}}));
}

TEST_F(StandinBrokenConnection, ARestoreCutOffLeavesItsDatabaseInTheMiddleOfARestore) {
  auto client = connect();
  write_faults("delay 60000 /RESTORE DATABASE/\n");
  EXPECT_TRUE(run_and_go_away(
      *client, "RESTORE DATABASE shop FROM DISK = N'c:\\shop.bak' WITH REPLACE, STATS = 10"));
  write_faults("");

  auto sa = connect();
  EXPECT_EQ(state(*sa), (std::vector<std::vector<std::string>>{{"RESTORING", "RESTORING"}}));
  // Still listed, so an installer finds it; but nothing can use it.
  EXPECT_EQ(shown(ok(*sa, "select name from master.dbo.sysdatabases where name = 'shop'").rows()),
            (std::vector<std::vector<std::string>>{{"shop"}}));
  auto use = run(*sa, "use shop");
  EXPECT_THAT(use.error_numbers(), ElementsAre(927));
  EXPECT_EQ(use.errors()[0].text,
            "Database 'shop' cannot be opened. It is in the middle of a restore.");
  EXPECT_THAT(run(*sa, "select id from shop.dbo.sales").error_numbers(), ElementsAre(927));
  EXPECT_THAT(run(*sa, "BACKUP DATABASE shop TO DISK = N'c:\\again.bak' WITH COPY_ONLY, INIT")
                  .error_numbers(),
              ElementsAre(927, 3013));
  EXPECT_FALSE(std::filesystem::exists(file("again.bak")));
  ok(*sa, "exec sp_addlogin 'clerk', 'Clerk-Pass1', 'shop'");
  Message failure;
  EXPECT_EQ(engine_->login({"clerk", "Clerk-Pass1", "", "h", "p", false}, failure), nullptr);
  EXPECT_EQ(failure.number, 4064);

  // It stays so across a restart of the server.
  sa.reset();
  restart();
  sa = connect();
  EXPECT_EQ(state(*sa), (std::vector<std::vector<std::string>>{{"RESTORING", "RESTORING"}}));

  // A restore over it brings the database back, with its rows.
  ok(*sa, "RESTORE DATABASE shop FROM DISK = N'c:\\shop.bak' WITH REPLACE");
  EXPECT_EQ(state(*sa), (std::vector<std::vector<std::string>>{{"ONLINE", "ONLINE"}}));
  EXPECT_EQ(shown(ok(*sa, "select id, note from shop.dbo.sales").rows()),
            (std::vector<std::vector<std::string>>{{"7", "旧店"}}));
}

TEST_F(StandinBrokenConnection, ADatabaseInTheMiddleOfARestoreCanBeDropped) {
  auto client = connect();
  write_faults("drop /RESTORE DATABASE/\n");
  EXPECT_THROW(
      run(*client, "RESTORE DATABASE shop FROM DISK = N'c:\\shop.bak' WITH REPLACE, STATS = 10"),
      DropConnection);
  write_faults("");
  auto sa = connect();
  EXPECT_EQ(state(*sa), (std::vector<std::vector<std::string>>{{"RESTORING", "RESTORING"}}));
  ok(*sa, "DROP DATABASE shop");
  EXPECT_TRUE(ok(*sa, "select name from sys.databases where name = 'shop'").rows().empty());
  EXPECT_FALSE(std::filesystem::exists(file("data/shop.mdf")));
  // And a copy restores as a new database again.
  ok(*sa, "RESTORE DATABASE shop FROM DISK = N'c:\\shop.bak'");
  EXPECT_EQ(shown(ok(*sa, "select id from shop.dbo.sales").rows()),
            (std::vector<std::vector<std::string>>{{"7"}}));
}

}  // namespace
}  // namespace standin::testing
