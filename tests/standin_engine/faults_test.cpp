// Faults on demand from root/.standin/faults.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>

#include "tests/standin_engine/engine_fixture.h"

namespace standin::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

class StandinEngineFaults : public EngineTest {};

TEST_F(StandinEngineFaults, FailRulesReplaceTheMatchingStatementOnly) {
  auto sa = connect();
  write_faults(
      "# the first matching rule wins\n"
      "\n"
      "fail 50001 16 /count\\(/ 磁盘已满 / disk full\n"
      "fail 50002 16 /count/ never reached\n");
  auto out = run(*sa, "select 1\nselect count(*) from sysdatabases\nselect 2");
  ASSERT_EQ(out.errors().size(), 1u);
  EXPECT_EQ(out.errors()[0].number, 50001);
  EXPECT_EQ(out.errors()[0].severity, 16);
  EXPECT_EQ(out.errors()[0].state, 1);
  EXPECT_EQ(out.errors()[0].text, "磁盘已满 / disk full");
  EXPECT_EQ(out.errors()[0].line, 2);
  EXPECT_EQ(shown(out.rows()), (std::vector<std::vector<std::string>>{{"1"}, {"2"}}));

  // Statements inside sp_executesql are matched one by one.
  auto inner = rpc(*sa, "sp_executesql", {{"", "select count(a.spid) from sysprocesses a"}});
  EXPECT_THAT(inner.error_numbers(), ElementsAre(50001));
  EXPECT_EQ(inner.last_return_status(), 1);
  EXPECT_TRUE(inner.dones().back().error);

  // The file is read again before every statement.
  std::filesystem::remove(file(".standin/faults"));
  EXPECT_FALSE(run(*sa, "select count(*) from sysdatabases").any_error());
}

TEST_F(StandinEngineFaults, SevereFailuresAndDropRulesCloseTheConnection) {
  make_template("tpl.dat");
  std::filesystem::create_directories(file("data"));
  auto sa = connect();
  write_faults("fail 50005 20 /fatal/ connection broken\ndrop /RESTORE|dropme/\n");

  RecordingOutput fatal;
  EXPECT_THROW(sa->execute_batch("select 'fatal'", fatal), DropConnection);
  EXPECT_THAT(fatal.error_numbers(), ElementsAre(50005));

  RecordingOutput plain;
  EXPECT_THROW(sa->execute_batch("select 'dropme'", plain), DropConnection);
  EXPECT_TRUE(plain.messages().empty());

  RecordingOutput restore;
  EXPECT_THROW(
      sa->execute_batch(
          "RESTORE DATABASE r FROM DISK = N'c:\\tpl.dat' WITH STATS = 10, MOVE 'verava9_data' TO "
          "N'D:\\data\\r.mdf', MOVE 'verava9_log' TO N'D:\\data\\r.ldf'",
          restore),
      DropConnection);
  EXPECT_EQ(restore.message_texts(),
            (std::vector<std::string>{"10 percent processed.", "20 percent processed.",
                                      "30 percent processed.", "40 percent processed.",
                                      "50 percent processed."}));
  EXPECT_TRUE(std::holds_alternative<RecordingOutput::Flush>(restore.events.back()));
  std::filesystem::remove(file(".standin/faults"));
  // Cut off half way, as a broken connection cuts a restore off: the database is left in the
  // middle of it.
  EXPECT_EQ(shown(ok(*sa, "select state_desc from sys.databases where name = 'r'").rows()),
            (std::vector<std::vector<std::string>>{{"RESTORING"}}));
}

TEST_F(StandinEngineFaults, MalformedRulesFailEveryStatementVisibly) {
  auto sa = connect();
  for (const char* rules :
       {"explode /x/\n", "fail 50001 /x/ no severity\n", "delay 10 /unclosed\n", "drop /(/\n"}) {
    write_faults(rules);
    auto out = run(*sa, "select 1");
    ASSERT_EQ(out.errors().size(), 1u) << rules;
    EXPECT_EQ(out.errors()[0].number, 50000);
    EXPECT_THAT(out.errors()[0].text, HasSubstr("line 1")) << rules;
  }
}

TEST_F(StandinEngineFaults, DelayWaitsWithoutHoldingUpOtherConnections) {
  auto slow = connect();
  auto quick = connect();
  write_faults("delay 1500 /slow-one/\n");
  std::atomic<bool> slow_done{false};
  auto start = Clock::now();
  auto waiting = std::async(std::launch::async, [&] {
    auto out = run(*slow, "select 'slow-one'");
    slow_done = true;
    return out;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto quick_out = run(*quick, "select count(*) from master.dbo.sysprocesses");
  EXPECT_FALSE(slow_done.load()) << "a delayed statement held up another connection";
  EXPECT_EQ(shown(quick_out.rows()), (std::vector<std::vector<std::string>>{{"2"}}));
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(shown(waiting.get().rows()), (std::vector<std::vector<std::string>>{{"slow-one"}}));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1500));
}

// The mark that names a held statement goes when the statement is over, whether it came as a
// batch or as a procedure call: a killer that waits for the mark must not see an old one.
TEST_F(StandinEngineFaults, TheHeldMarkGoesWithTheStatement) {
  auto sa = connect();
  write_faults("delay 50 /held-one|sp_who/\n");
  run(*sa, "select 'held-one'");
  EXPECT_FALSE(std::filesystem::exists(file(".standin/held")));
  rpc(*sa, "sp_who", {});
  EXPECT_FALSE(std::filesystem::exists(file(".standin/held")));
}

}  // namespace
}  // namespace standin::testing
