#include "runtime/odbc/wait_pump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using rt::odbc::run_with_wait_hook;

TEST(SessionWaitPump, HookRunsOnTheCallerWhileWorkRunsElsewhere) {
  const auto caller = std::this_thread::get_id();
  std::thread::id worker;
  std::atomic<bool> work_done{false};
  int hook_calls = 0;
  bool hook_saw_unfinished_work = false;
  run_with_wait_hook(
      [&] {
        worker = std::this_thread::get_id();
        std::this_thread::sleep_for(250ms);
        work_done = true;
      },
      [&] {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        if (!work_done) hook_saw_unfinished_work = true;
        ++hook_calls;
      },
      10ms);
  EXPECT_TRUE(work_done);
  EXPECT_NE(worker, caller);
  EXPECT_TRUE(hook_saw_unfinished_work);
  EXPECT_GE(hook_calls, 3);
}

TEST(SessionWaitPump, WithoutHookWorkRunsOnTheCaller) {
  std::thread::id worker;
  run_with_wait_hook([&] { worker = std::this_thread::get_id(); }, {});
  EXPECT_EQ(worker, std::this_thread::get_id());
}

TEST(SessionWaitPump, ExceptionsArriveOnlyAfterTheWorkHasFinished) {
  EXPECT_THROW(run_with_wait_hook([] { throw std::runtime_error("work"); }, [] {}),
               std::runtime_error);

  std::atomic<bool> work_done{false};
  EXPECT_THROW(run_with_wait_hook(
                   [&] {
                     std::this_thread::sleep_for(100ms);
                     work_done = true;
                   },
                   [] { throw std::logic_error("hook"); }, 5ms),
               std::logic_error);
  EXPECT_TRUE(work_done);
}

TEST(SessionWaitPump, DeadlineStopsTheWaitButNotTheWork) {
  auto finished = std::make_shared<std::atomic<bool>>(false);
  int hook_calls = 0;
  const auto start = std::chrono::steady_clock::now();
  const bool in_time = rt::odbc::run_with_deadline(
      [finished] {
        std::this_thread::sleep_for(300ms);
        *finished = true;
      },
      [&] { ++hook_calls; }, 100ms, 10ms);
  EXPECT_FALSE(in_time);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms);
  EXPECT_GE(hook_calls, 3);
  EXPECT_FALSE(*finished);
  // The abandoned work still runs to its end.
  for (int i = 0; i < 200 && !*finished; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(*finished);

  EXPECT_TRUE(rt::odbc::run_with_deadline([] {}, {}, 1s));
  EXPECT_THROW(rt::odbc::run_with_deadline([] { throw std::runtime_error("work"); }, {}, 1s),
               std::runtime_error);
}

}  // namespace
