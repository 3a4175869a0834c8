// A server in Windows Authentication mode, on a scripted server: the operator's no refuses
// with how to switch by hand; a yes writes LoginMode 2, restarts the service, waits for it and
// goes on once the server takes SQL logins, and every way that switch can fall short refuses.
#include <algorithm>

#include "install/texts.h"
#include "tests/core/window_fixture.h"

namespace {

using testing_support::WindowFixture;

constexpr const char* kWriteMixedMode =
    "EXEC master.dbo.xp_instance_regwrite N'HKEY_LOCAL_MACHINE', "
    "N'Software\\Microsoft\\MSSQLServer\\MSSQLServer', N'LoginMode', REG_DWORD, 2";
constexpr const char* kReason =
    "数据库服务器只允许Windows身份验证，应用程序的SQL Server登录将无法连接。";

class ScriptedWindowsAuthenticationMode : public WindowFixture {
 protected:
  ScriptedWindowsAuthenticationMode() {
    write_file("template.dat", "backup");
    session->answer("select_into", "sysdatabases where name", 100);
    session->answer("select_into", "InstanceName", 0, "", "SQLEXPRESS");
    // Windows Authentication mode until the service has restarted with LoginMode 2.
    windows_only_rule_ = session->rules.size();
    session->answer("select_into", "IsIntegratedSecurityOnly", 0, "", "", 1);
    platform.on_restart = [this] { session->rules[windows_only_rule_].count_output = 0; };
  }

  bool install() {
    bool result = false;
    open_main([&](ui::WMain& w) {
      ui.type(w, "sle_sourcedb", (scratch.path() / "template.dat").string());
      result = w.wf_installdb();
    });
    return result;
  }

  std::vector<std::string> boxes() const {
    std::vector<std::string> out;
    for (const auto& m : ui.messages()) out.push_back(m.title + "|" + m.text);
    return out;
  }
  std::size_t count_sent(const std::string& part) const {
    const auto statements = session->statements();
    return std::count_if(statements.begin(), statements.end(),
                         [&](const std::string& s) { return s.find(part) != std::string::npos; });
  }
  void expect_nothing_else_changed() {
    for (const char* change :
         {"Drop", "dbo.sp_droplogin", "dbo.sp_addlogin", "CREATE", "RESTORE DATABASE"})
      EXPECT_EQ(count_sent(change), 0u) << change;
    EXPECT_FALSE(session->connected());
  }

  std::size_t windows_only_rule_ = 0;
};

TEST_F(ScriptedWindowsAuthenticationMode, TheOperatorsNoRefusesWithHowToSwitchByHand) {
  EXPECT_FALSE(install());
  const auto shown = boxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "KorvaneV10|" + std::string(install::texts::kEnableMixedModeQuestion));
  EXPECT_EQ(ui.messages()[0].pointer, rt::Pointer::Normal);
  EXPECT_EQ(ui.messages()[1].title, "警告");
  for (const char* told :
       {"“verava9”将无法连接", "SQL Server和Windows身份验证模式", "重新启动SQL Server服务",
        "ALTER LOGIN [verava9] ENABLE", "服务器上没有做任何改动。"})
    EXPECT_NE(ui.messages()[1].text.find(told), std::string::npos) << told;
  EXPECT_EQ(w_main->text("st_info"), kReason);
  // The log keeps the question and the answer.
  const auto lines = log_lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], install::texts::kAskingForMixedMode);
  EXPECT_EQ(lines[lines.size() - 2], install::texts::kOperatorDeclined);
  EXPECT_EQ(lines.back(), kReason);
  EXPECT_EQ(count_sent("xp_instance_regwrite"), 0u);
  EXPECT_TRUE(platform.restarted.empty());
  expect_nothing_else_changed();
}

TEST_F(ScriptedWindowsAuthenticationMode, TheOperatorsYesSwitchesRestartsTheInstanceAndInstalls) {
  ui.answer_yes_no(true);
  EXPECT_TRUE(install());
  EXPECT_EQ(boxes(), (std::vector<std::string>{
                         "KorvaneV10|" + std::string(install::texts::kEnableMixedModeQuestion),
                         "KorvaneV10|安装新数据库成功！"}));
  EXPECT_EQ(platform.restarted, std::vector<std::string>{"SQLEXPRESS"});
  EXPECT_EQ(count_sent(kWriteMixedMode), 1u);

  // The mode written, the connection closed before the restart, a new one after it, and the
  // mode asked again before anything else.
  std::vector<std::string> order;
  for (const auto& call : session->calls) {
    if (call.operation == "connect" || call.operation == "disconnect") {
      // (a connection begins with a disconnect of its own)
      if (order.empty() || order.back() != call.operation) order.push_back(call.operation);
    } else if (call.sql.find("IsIntegratedSecurityOnly") != std::string::npos) {
      order.push_back("mode?");
    } else if (call.sql == kWriteMixedMode) {
      order.push_back("write");
    } else if (call.sql.find("sysdatabases where name") != std::string::npos) {
      break;  // the checks are over
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"disconnect", "connect", "mode?", "write",
                                             "disconnect", "connect", "mode?"}));

  const auto lines = log_lines();
  const std::vector<std::string> switched = {
      "正在把数据库服务器的身份验证方式改为混合模式...", "正在重新启动SQL Server服务...",
      "连接数据库成功", "数据库服务器已改为混合模式（SQL Server和Windows身份验证模式）"};
  EXPECT_NE(std::search(lines.begin(), lines.end(), switched.begin(), switched.end()), lines.end());
}

struct MixedModeSwitchFailure {
  const char* name;
  std::function<void(ScriptedWindowsAuthenticationMode&, testing_support::ScriptedSession&,
                     testing_support::TestPlatform&)>
      prepare;
  std::string reason;  // the status line's, after "未能把数据库服务器改为混合模式："
  std::vector<std::string> told;  // in the box
  std::size_t restarts;
};

void PrintTo(const MixedModeSwitchFailure& c, std::ostream* out) { *out << c.name; }

class ScriptedMixedModeSwitchFailures
    : public ScriptedWindowsAuthenticationMode,
      public ::testing::WithParamInterface<MixedModeSwitchFailure> {};

constexpr const char* kStillToRestart = "（LoginMode已写入，还需要重新启动SQL Server服务）";

TEST_P(ScriptedMixedModeSwitchFailures, RefuseSayingWhetherARestartIsStillNeeded) {
  const MixedModeSwitchFailure& c = GetParam();
  c.prepare(*this, *session, platform);
  ui.answer_yes_no(true);
  EXPECT_FALSE(install());
  const std::string reason = "未能把数据库服务器改为混合模式：" + c.reason;
  EXPECT_EQ(w_main->text("st_info"), reason);
  EXPECT_EQ(log_lines().back(), reason);
  ASSERT_EQ(ui.messages().size(), 2u);
  EXPECT_EQ(ui.messages()[1].title, "警告");
  for (const std::string& told : c.told)
    EXPECT_NE(ui.messages()[1].text.find(told), std::string::npos) << told;
  EXPECT_EQ(platform.restarted.size(), c.restarts);
  expect_nothing_else_changed();
}

INSTANTIATE_TEST_SUITE_P(
    Switch, ScriptedMixedModeSwitchFailures,
    ::testing::Values(
        MixedModeSwitchFailure{
            "TheServerRefusesTheRegistryWrite",
            [](auto&, auto& s, auto&) {
              s.answer_error("execute_immediate", "xp_instance_regwrite", {229},
                             "The EXECUTE permission was denied on the object "
                             "'xp_instance_regwrite'.");
            },
            "The EXECUTE permission was denied on the object 'xp_instance_regwrite'.",
            {"SQL Server和Windows身份验证模式", "服务器上没有做任何改动。"},
            0},
        MixedModeSwitchFailure{
            "TheServiceCannotBeRestarted",
            [](auto&, auto&, auto& p) {
              p.restart_error = "OpenService MSSQL$SQLEXPRESS: Access is denied.";
            },
            std::string("OpenService MSSQL$SQLEXPRESS: Access is denied.") + kStillToRestart,
            {"LoginMode = 2", "重新启动SQL Server服务"},
            1},
        MixedModeSwitchFailure{
            "TheServerDoesNotComeBack",
            [](auto& t, auto& s, auto& p) {
              p.on_restart = [&s] {
                s.answer_error("connect", "", {}, "Unable to connect to data source");
              };
              (void)t;
            },
            std::string("SQL Server服务重新启动以后不能连接：Unable to connect to "
                        "data source") +
                kStillToRestart,
            {"LoginMode = 2"},
            1},
        MixedModeSwitchFailure{
            "TheServerStillTakesWindowsLoginsOnly",
            [](auto&, auto&, auto& p) { p.on_restart = {}; },
            std::string("SQL Server服务重新启动以后仍然只允许Windows身份验证") + kStillToRestart,
            {"LoginMode = 2"},
            1}),
    [](const auto& info) { return std::string(info.param.name); });

// The wait for the restarted server is bounded: a set number of attempts, a pause between
// each, the status line counting them.
TEST_F(ScriptedWindowsAuthenticationMode, TheWaitForTheServerIsBounded) {
  platform.on_restart = [this] {
    session->answer_error("connect", "", {}, "Unable to connect to data source");
  };
  ui.answer_yes_no(true);
  EXPECT_FALSE(install());
  const auto connects = std::count_if(session->calls.begin(), session->calls.end(),
                                      [](const auto& c) { return c.operation == "connect"; });
  EXPECT_EQ(connects, 1 + 45);
  EXPECT_EQ(platform.pauses, 44);
}

}  // namespace
