// The template copy's and the restore's percentages behind the status line: shown while they
// are reported, cleared however they end, and never a change to the status text or the log.
#include <chrono>
#include <thread>

#include "tests/core/window_fixture.h"

namespace {

using testing_support::WindowFixture;
using Shown = std::vector<std::pair<std::string, int>>;
using Messages = std::vector<rt::Session::ServerMessage>;

// The template's copy shows its start and its end before the restore's figures.
const Shown kCopy = {{"st_info", 0}, {"st_info", 100}, {"st_info", -1}};

Shown operator+(Shown a, const Shown& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Messages percentages(int last) {
  Messages out;
  for (int percent = 10; percent <= last; percent += 10)
    out.push_back({3211, std::to_string(percent) + " percent processed."});
  return out;
}

class RestoreProgress : public WindowFixture {
 protected:
  bool install() {
    write_file("template.dat", "backup");
    session->answer("select_into", "sysdatabases where name", 100);
    bool result = false;
    open_main([&](ui::WMain& w) {
      ui.type(w, "sle_sourcedb", (scratch.path() / "template.dat").string());
      result = w.wf_installdb();
    });
    return result;
  }
};

TEST_F(RestoreProgress, MovesWithTheServersPercentagesAndLeavesTheTextsAlone) {
  // The same installation without percentages, for comparison.
  ASSERT_TRUE(install());
  const std::string plain_log = w_main->text("mle_1");
  const std::string plain_status = w_main->text("st_info");
  EXPECT_EQ(ui.progress_shown(), (kCopy + Shown{{"st_info", 0}, {"st_info", -1}}));

  ui = rt::HeadlessUi();
  Messages messages = percentages(100);
  messages.push_back({4035, "Processed 328 pages for database 'verava9', file 'verava9_data'."});
  session->answer("execute_immediate", "^RESTORE DATABASE", 0).messages = messages;
  ASSERT_TRUE(install());
  Shown expected = {{"st_info", 0}};
  for (int percent = 10; percent <= 100; percent += 10) expected.push_back({"st_info", percent});
  expected.push_back({"st_info", -1});
  EXPECT_EQ(ui.progress_shown(), kCopy + expected);
  EXPECT_EQ(w_main->text("mle_1"), plain_log);
  EXPECT_EQ(w_main->text("st_info"), plain_status);
}

TEST_F(RestoreProgress, AFailedRestoreClearsItBeforeTheFailureExit) {
  session->answer("execute_immediate", "^RESTORE DATABASE", -1, "Cut off.").messages =
      percentages(50);
  ui.on_message([&](const rt::HeadlessUi::ShownMessage&) {
    ASSERT_FALSE(ui.progress_shown().empty());
    EXPECT_EQ(ui.progress_shown().back().second, -1) << "still shown under the failure box";
  });
  EXPECT_FALSE(install());
  ASSERT_FALSE(ui.progress_shown().empty());
  EXPECT_EQ(ui.progress_shown().back(), (std::pair<std::string, int>{"st_info", -1}));
  EXPECT_EQ(ui.progress_shown().size(), kCopy.size() + 7u);  // the copy; 0, 10 ... 50, cleared
  EXPECT_EQ(w_main->text("st_info"), "装载系统模板数据库...    安装失败:Cut off.");
}

TEST_F(RestoreProgress, ReadsTheNumberOfAServerInAnotherLanguage) {
  session->answer("execute_immediate", "^RESTORE DATABASE", 0).messages = {
      {3211, "已处理百分之 30。"}, {3211, "100 percent processed."}, {3211, "no figure"}};
  ASSERT_TRUE(install());
  EXPECT_EQ(ui.progress_shown(),
            (kCopy + Shown{{"st_info", 0}, {"st_info", 30}, {"st_info", 100}, {"st_info", -1}}));
}

TEST_F(RestoreProgress, OnlyTheRestoreShowsPercentages) {
  // Messages of other statements reach no display.
  session->answer("execute_immediate", "^CREATE DATABASE", 0).messages = percentages(20);
  ASSERT_TRUE(install());
  EXPECT_EQ(ui.progress_shown(), (kCopy + Shown{{"st_info", 0}, {"st_info", -1}}));
}

// A large template: the copy runs off the window's thread, which goes on painting (and, as
// during the restore, cannot be closed) and shows the copy's figures as they come.
TEST_F(RestoreProgress, ALargeCopyShowsItsFiguresWhileTheWindowKeepsPainting) {
  platform.copy_reporting_through = [](rt::Platform& real, std::string_view from,
                                       std::string_view to,
                                       const rt::Platform::CopyProgress& progress) {
    for (std::uint64_t quarter = 1; quarter <= 3; ++quarter) {
      progress(quarter * 400, 1600);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return real.copy_file_reporting(from, to, false, progress);
  };
  ASSERT_TRUE(install());
  EXPECT_EQ(ui.progress_shown(), (Shown{{"st_info", 0},
                                        {"st_info", 25},
                                        {"st_info", 50},
                                        {"st_info", 75},
                                        {"st_info", 100},
                                        {"st_info", -1},
                                        {"st_info", 0},
                                        {"st_info", -1}}));
  // 600 ms of copying, painted every 20 ms.
  EXPECT_GT(ui.keep_painting_calls(), 10);
}

}  // namespace
