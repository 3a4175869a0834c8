// Connections as sysprocesses shows them, and several of them at work at once.
#include <future>
#include <thread>

#include "tests/standin_engine/engine_fixture.h"

namespace standin::testing {
namespace {

class StandinEngineConnections : public EngineTest {};

TEST_F(StandinEngineConnections, SysprocessesHasARowPerLiveConnection) {
  auto first = connect();
  ok(*first, "CREATE DATABASE shop\nexec sp_addlogin 'clerk', 'pw', 'shop'");
  auto second = connect("clerk", "pw");
  EXPECT_EQ(first->spid(), 51);
  EXPECT_EQ(second->spid(), 52);
  const char* query =
      "select spid, loginame, dbid, hostname, program_name, status from master.dbo.sysprocesses "
      "order by spid";
  auto rows = ok(*first, query);
  EXPECT_EQ(shown(rows.rows()), (std::vector<std::vector<std::string>>{
                                    {"51", "sa", "1", "TESTHOST", "engine tests", "runnable"},
                                    {"52", "clerk", "5", "TESTHOST", "engine tests", "sleeping"}}));
  EXPECT_EQ(shown(ok(*second, "select @@spid, db_name()").rows()),
            (std::vector<std::vector<std::string>>{{"52", "shop"}}));

  // A USE moves the row to the new database; a closed connection leaves, and its spid is reused.
  ok(*second, "use master");
  first.reset();
  EXPECT_EQ(shown(ok(*second, "select spid, dbid from sysprocesses").rows()),
            (std::vector<std::vector<std::string>>{{"52", "1"}}));
  auto third = connect();
  EXPECT_EQ(third->spid(), 51);
}

TEST_F(StandinEngineConnections, ConnectionsOnSeveralThreadsDoNotLoseWork) {
  {
    auto sa = connect();
    ok(*sa, "CREATE TABLE counter (thread int, n int)");
  }
  constexpr int kThreads = 4;
  constexpr int kRows = 25;
  std::vector<std::future<int>> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.push_back(std::async(std::launch::async, [this, t] {
      auto connection = connect();
      int failures = 0;
      for (int n = 0; n < kRows; ++n) {
        RecordingOutput out;
        connection->execute_batch("insert into counter values (" + std::to_string(t) + ", " +
                                      std::to_string(n) +
                                      ") select count(*) from master.dbo.sysprocesses",
                                  out);
        failures += out.any_error() ? 1 : 0;
      }
      return failures;
    }));
  }
  for (auto& worker : workers) {
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(worker.get(), 0);
  }
  auto sa = connect();
  EXPECT_EQ(shown(ok(*sa, "select count(*), count(distinct thread) from counter").rows()),
            (std::vector<std::vector<std::string>>{
                {std::to_string(kThreads * kRows), std::to_string(kThreads)}}));
}

}  // namespace
}  // namespace standin::testing
