// Informational messages reach the session's hook while their statement still runs: the
// protocol server with a fake engine holds the statement after a progress message until
// the hook has seen it.
#include <gtest/gtest.h>

#include <chrono>

#include "runtime/odbc/odbc_session.h"
#include "standin/server/server.h"
#include "tests/standin_server/fake_engine.h"

namespace {

using namespace std::chrono_literals;

TEST(SessionServerMessages, ArriveWhileTheStatementStillRuns) {
  tdstest::FakeEngine engine;
  standin::tds::Server server(engine, {});
  rt::OdbcSession session;
  session.server_name = "127.0.0.1," + std::to_string(server.port());
  session.database_name = "master";
  session.login_id = "sa";
  session.login_password = engine.sa_password;
  session.auto_commit = true;
  session.connect();
  ASSERT_EQ(session.result_code, 0) << session.error_text;

  int waits = 0;
  session.set_wait_hook([&] { ++waits; });
  std::vector<rt::Session::ServerMessage> seen;
  session.set_message_hook([&](const rt::Session::ServerMessage& message) {
    seen.push_back(message);
    engine.release();  // only now may the statement go on
  });
  const auto start = std::chrono::steady_clock::now();
  session.execute_immediate("PERCENT");
  const auto took = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(session.result_code, 0) << session.error_text;
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].number, 3211);
  EXPECT_EQ(seen[0].text, "10 percent processed.");
  // Handed over only at the statement's end, the message would have come after the engine's
  // own 10 s limit.
  EXPECT_LT(took, 5s);
  EXPECT_GT(waits, 0);

  // Without a hook the statement runs as before; the message is not kept anywhere.
  session.set_message_hook({});
  engine.release();
  session.execute_immediate("PERCENT");
  EXPECT_EQ(session.result_code, 0) << session.error_text;
  EXPECT_EQ(seen.size(), 1u);
  session.disconnect();
  server.stop();
}

}  // namespace
