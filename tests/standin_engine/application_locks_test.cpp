// Application locks between connections: granted, refused, waited for, released, and shown to
// whoever asks which session holds them.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "tests/standin_engine/engine_fixture.h"

namespace standin::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The batch a client runs to learn the status: EXEC @r = sp_getapplock ...; SELECT @r.
std::string get_lock(const std::string& resource, const std::string& mode, int timeout,
                     const std::string& owner = "Session") {
  return "DECLARE @r int; EXEC @r = sp_getapplock @Resource = N'" + resource + "', @LockMode = '" +
         mode + "', @LockOwner = '" + owner + "', @LockTimeout = " + std::to_string(timeout) +
         "; SELECT @r";
}

std::string release_lock(const std::string& resource, const std::string& owner = "Session") {
  return "DECLARE @r int; EXEC @r = sp_releaseapplock @Resource = N'" + resource +
         "', @LockOwner = '" + owner + "'; SELECT @r";
}

class StandinApplicationLocks : public EngineTest {
 protected:
  // The status the batch selected last.
  std::string status_of(Connection& connection, const std::string& sql) {
    auto rows = run(connection, sql).rows();
    return rows.empty() ? "(no status)" : show(rows.back().front());
  }
  // A connection from another machine, as an operator's second installer would come.
  std::unique_ptr<Connection> connect_from(const std::string& host) {
    Engine::LoginRequest request;
    request.user = "sa";
    request.password = kSaPassword;
    request.host = host;
    request.program = "dbinstall";
    Message failure;
    auto connection = engine_->login(request, failure);
    EXPECT_NE(connection, nullptr) << failure.text;
    return connection;
  }
  // Runs `sql` on its own thread: a request that waits.
  std::future<RecordingOutput> start(Connection& connection, std::string sql,
                                     std::function<bool()> gone = {}) {
    return std::async(std::launch::async, [&connection, sql, gone] {
      RecordingOutput out;
      out.gone = gone;
      connection.execute_batch(sql, out);
      return out;
    });
  }
  // Waits until sys.dm_tran_locks shows a request waiting.
  bool someone_waits(Connection& observer) {
    for (int i = 0; i < 500; ++i) {
      auto rows =
          ok(observer, "select count(*) from sys.dm_tran_locks where request_status = 'WAIT'")
              .rows();
      if (!rows.empty() && show(rows[0][0]) != "0") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(StandinApplicationLocks, ASecondSessionIsRefusedAtOnceThenGrantedWhenTheHolderLeaves) {
  auto holder = connect();
  auto second = connect();
  EXPECT_EQ(status_of(*holder, get_lock("install verava9", "Exclusive", 0)), "0");
  EXPECT_EQ(status_of(*second, get_lock("install verava9", "Exclusive", 0)), "-1");
  // Names are compared byte for byte, and each database has its own locks.
  EXPECT_EQ(status_of(*second, get_lock("Install verava9", "Exclusive", 0)), "0");
  ok(*second, "CREATE DATABASE shop");
  ok(*second, "use shop");
  EXPECT_EQ(status_of(*second, get_lock("install verava9", "Exclusive", 0)), "0");
  ok(*second, "use master");

  // A request that waits (here forever) is granted once the holder's connection ends.
  auto waiting = start(*second, get_lock("install verava9", "Exclusive", -1));
  ASSERT_TRUE(someone_waits(*holder));
  holder.reset();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  auto granted = waiting.get();
  EXPECT_FALSE(granted.any_error());
  EXPECT_EQ(show(granted.rows().back().front()), "1");
  EXPECT_EQ(granted.last_return_status(), 1);  // the status goes to the client as well
}

TEST_F(StandinApplicationLocks, AWaiterWakesOnReleaseAndGivesUpAfterItsTimeout) {
  auto holder = connect();
  auto second = connect();
  ASSERT_EQ(status_of(*holder, get_lock("r", "Exclusive", 0)), "0");
  EXPECT_EQ(status_of(*second, get_lock("r", "Shared", 100)), "-1");
  // The request that timed out is gone: nothing waits behind the holder any more.
  EXPECT_EQ(
      shown(ok(*holder, "select request_status, request_session_id from sys.dm_tran_locks").rows()),
      (Rows{{"GRANT", std::to_string(holder->spid())}}));

  auto waiting = start(*second, get_lock("r", "Shared", 60000));
  ASSERT_TRUE(someone_waits(*holder));
  EXPECT_EQ(status_of(*holder, release_lock("r")), "0");
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(show(waiting.get().rows().back().front()), "1");

  // Given back once, it is no longer held: a second release is refused.
  auto again = run(*holder, release_lock("r"));
  EXPECT_EQ(show(again.rows().back().front()), "-999");
  ASSERT_EQ(again.errors().size(), 1u);
  EXPECT_EQ(again.errors()[0].number, 1223);
  EXPECT_EQ(again.errors()[0].text,
            "Cannot release the application lock (Database Principal: 'public', Resource: 'r') "
            "because it is not currently held.");
}

TEST_F(StandinApplicationLocks, ModesFollowTheCompatibilityMatrix) {
  struct Case {
    const char* held;
    const char* requested;
    bool compatible;
  };
  const Case cases[] = {
      {"IntentShared", "IntentShared", true},
      {"IntentShared", "Shared", true},
      {"IntentShared", "Update", true},
      {"IntentShared", "IntentExclusive", true},
      {"IntentShared", "Exclusive", false},
      {"Shared", "IntentShared", true},
      {"Shared", "Shared", true},
      {"Shared", "Update", true},
      {"Shared", "IntentExclusive", false},
      {"Shared", "Exclusive", false},
      {"Update", "IntentShared", true},
      {"Update", "Shared", true},
      {"Update", "Update", false},
      {"Update", "IntentExclusive", false},
      {"Update", "Exclusive", false},
      {"IntentExclusive", "IntentShared", true},
      {"IntentExclusive", "Shared", false},
      {"IntentExclusive", "Update", false},
      {"IntentExclusive", "IntentExclusive", true},
      {"IntentExclusive", "Exclusive", false},
      {"Exclusive", "IntentShared", false},
      {"Exclusive", "Shared", false},
      {"Exclusive", "Update", false},
      {"Exclusive", "IntentExclusive", false},
      {"Exclusive", "Exclusive", false},
  };
  auto holder = connect();
  auto second = connect();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.held) + " held, " + c.requested + " asked");
    std::string resource = std::string(c.held) + "/" + c.requested;
    ASSERT_EQ(status_of(*holder, get_lock(resource, c.held, 0)), "0");
    EXPECT_EQ(status_of(*second, "select applock_test('public', N'" + resource + "', '" +
                                     c.requested + "', 'Session')"),
              c.compatible ? "1" : "0");
    EXPECT_EQ(status_of(*second, get_lock(resource, c.requested, 0)), c.compatible ? "0" : "-1");
  }
}

TEST_F(StandinApplicationLocks, TheRequestThatClosesACycleOfWaitsIsTheDeadlockVictim) {
  auto first = connect();
  auto second = connect();
  ASSERT_EQ(status_of(*first, get_lock("tills", "Exclusive", 0)), "0");
  ASSERT_EQ(status_of(*second, get_lock("stock", "Exclusive", 0)), "0");
  auto waiting = start(*second, get_lock("tills", "Exclusive", 60000));
  ASSERT_TRUE(someone_waits(*first));
  // Waiting with no time-out it would wait forever; as it is, it is chosen at once.
  EXPECT_EQ(status_of(*first, get_lock("stock", "Exclusive", -1)), "-3");
  // The other request is still waiting, and is granted once the victim gives its lock back.
  EXPECT_EQ(status_of(*first, release_lock("tills")), "0");
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(show(waiting.get().rows().back().front()), "1");
}

TEST_F(StandinApplicationLocks, AnOwnerCountsItsGrantsAndHoldsTheStrongestMode) {
  auto holder = connect();
  ASSERT_EQ(status_of(*holder, get_lock("r", "Shared", 0)), "0");
  ASSERT_EQ(status_of(*holder, get_lock("r", "Shared", 0)), "0");
  ASSERT_EQ(status_of(*holder, get_lock("r", "IntentExclusive", 0)), "0");
  const std::string mode = "select applock_mode('public', N'r', 'Session')";
  EXPECT_EQ(status_of(*holder, mode), "SharedIntentExclusive");
  EXPECT_EQ(status_of(*holder, release_lock("r")), "0");
  EXPECT_EQ(status_of(*holder, release_lock("r")), "0");
  EXPECT_EQ(status_of(*holder, mode), "SharedIntentExclusive");
  EXPECT_EQ(status_of(*holder, release_lock("r")), "0");
  EXPECT_EQ(status_of(*holder, mode), "NoLock");
}

TEST_F(StandinApplicationLocks, ATransactionsLocksGoWhenItEnds) {
  auto holder = connect();
  auto second = connect();
  ok(*holder, "BEGIN TRANSACTION");
  ASSERT_EQ(status_of(*holder, get_lock("r", "Exclusive", 0, "Transaction")), "0");
  EXPECT_EQ(status_of(*holder, "select applock_mode('public', N'r', 'Transaction')"), "Exclusive");
  EXPECT_EQ(status_of(*holder, "select applock_mode('public', N'r', 'Session')"), "NoLock");
  EXPECT_EQ(status_of(*second, get_lock("r", "Exclusive", 0)), "-1");
  ok(*holder, "COMMIT");
  EXPECT_EQ(status_of(*second, get_lock("r", "Exclusive", 0)), "0");
}

TEST_F(StandinApplicationLocks, CallsItCannotServeAnswerMinus999) {
  struct Case {
    std::string sql;
    int number;
  };
  const Case cases[] = {
      {get_lock("r", "Exclusive", 0, "Transaction"), 15626},  // no transaction open
      {get_lock("r", "Exclusive", 0, "Everyone"), 15625},
      {get_lock("r", "Mine", 0), 15625},
      {get_lock("r", "Exclusive", -2), 1227},
      {"DECLARE @r int; EXEC @r = sp_getapplock @Resource = NULL, @LockMode = 'Shared', "
       "@LockOwner = 'Session'; SELECT @r",
       1224},
      {"DECLARE @r int; EXEC @r = sp_getapplock N'r', 'Shared', 'Session', 0, 'clerks'; "
       "SELECT @r",
       1230},
      {release_lock("never taken"), 1223},
      {release_lock("r", "Everyone"), 15625},
  };
  auto connection = connect();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto out = run(*connection, c.sql);
    ASSERT_FALSE(out.rows().empty());
    EXPECT_EQ(show(out.rows().back().front()), "-999");
    EXPECT_EQ(out.message_numbers(), std::vector<int>{c.number});
  }
  EXPECT_EQ(shown(ok(*connection, "select count(*) from sys.dm_tran_locks").rows()), (Rows{{"0"}}));
}

TEST_F(StandinApplicationLocks, AWaiterWhoseClientGoesAwayStopsWaiting) {
  auto holder = connect();
  auto second = connect();
  ASSERT_EQ(status_of(*holder, get_lock("r", "Exclusive", 0)), "0");
  std::atomic<bool> gone = false;
  auto waiting = std::async(std::launch::async, [&] {
    RecordingOutput out;
    out.gone = [&] { return gone.load(); };
    second->execute_batch(get_lock("r", "Exclusive", -1), out);
  });
  ASSERT_TRUE(someone_waits(*holder));
  gone = true;
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_THROW(waiting.get(), DropConnection);
  EXPECT_EQ(shown(ok(*holder, "select request_status from sys.dm_tran_locks").rows()),
            (Rows{{"GRANT"}}));
}

TEST_F(StandinApplicationLocks, TheLockManagerTellsWhichMachineHoldsALockSinceWhen) {
  auto holder = connect_from("TILL-3");
  auto second = connect_from("OFFICE-PC");
  ASSERT_EQ(status_of(*holder, get_lock("install verava9", "Exclusive", 0)), "0");
  auto waiting = start(*second, get_lock("install verava9", "Exclusive", 60000));
  ASSERT_TRUE(someone_waits(*holder));
  auto out = ok(*holder,
                "select l.request_status, l.request_mode, l.request_owner_type, "
                "l.resource_description, p.hostname, p.login_time, l.resource_database_id "
                "from sys.dm_tran_locks l join master.dbo.sysprocesses p "
                "on p.spid = l.request_session_id "
                "where l.resource_type = 'APPLICATION' order by l.request_status");
  auto rows = shown(out.rows());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "GRANT");
  EXPECT_EQ(rows[0][1], "X");
  EXPECT_EQ(rows[0][2], "SESSION");
  EXPECT_THAT(rows[0][3], ::testing::MatchesRegex(R"(0:\[install verava9\]:\([0-9a-f]{8}\))"));
  EXPECT_EQ(rows[0][4], "TILL-3");
  EXPECT_THAT(rows[0][5],
              ::testing::MatchesRegex(R"(2[0-9]{3}-[0-9]{2}-[0-9]{2} [0-9:]{8}\.[0-9]{3})"));
  EXPECT_EQ(rows[0][6], "1");
  EXPECT_EQ(rows[1][0], "WAIT");
  EXPECT_EQ(rows[1][4], "OFFICE-PC");
  holder.reset();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST_F(StandinApplicationLocks, AnRpcCallReturnsTheProceduresOwnStatus) {
  auto holder = connect();
  auto second = connect();
  const std::vector<RpcParameter> exclusive = {{"@Resource", std::string("r"), false},
                                               {"@LockMode", std::string("Exclusive"), false},
                                               {"@LockOwner", std::string("Session"), false},
                                               {"@LockTimeout", std::int64_t{0}, false}};
  EXPECT_EQ(rpc(*holder, "sp_getapplock", exclusive).last_return_status(), 0);
  EXPECT_EQ(rpc(*second, "sp_getapplock", exclusive).last_return_status(), -1);
  auto refused =
      rpc(*second, "sp_releaseapplock",
          {{"@Resource", std::string("r"), false}, {"@LockOwner", std::string("Session"), false}});
  EXPECT_EQ(refused.last_return_status(), -999);
  EXPECT_EQ(refused.error_numbers(), std::vector<int>{1223});
}

}  // namespace
}  // namespace standin::testing
