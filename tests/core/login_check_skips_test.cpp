// Over an existing database, the checks that the application's login can be dropped: where
// the server cannot answer one of their queries, the check is logged as skipped and the
// installation goes on, as it would have without the check.
#include "tests/core/window_fixture.h"

namespace {

struct LoginQuery {
  const char* name;
  const char* operation;
  const char* pattern;
};
void PrintTo(const LoginQuery& c, std::ostream* out) { *out << c.name; }

class ScriptedLoginCheckSkips : public testing_support::WindowFixture,
                                public ::testing::WithParamInterface<LoginQuery> {};

TEST_P(ScriptedLoginCheckSkips, AreLoggedAndTheOldDatabaseIsReplaced) {
  write_file("template.dat", "backup");
  session->answer("select_into", "sysdatabases where name", 0, "", "verava9");
  session->answer_error(GetParam().operation, GetParam().pattern, {208}, "because");
  testing_support::retype_check_code_when_asked(ui);
  // The old database's copy goes to the data folder.
  platform.place_folder("E:\\pos data", scratch.path() / "server data");
  bool installed = false;
  open_main([&](ui::WMain& w) {
    ui.type(w, "sle_sourcedb", (scratch.path() / "template.dat").string());
    ui.type(w, "sle_sqldbpath", "E:\\pos data");
    installed = w.wf_installdb();
  });
  EXPECT_TRUE(installed);
  const auto lines = log_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "服务器未能回答应用程序登录的情况，已跳过登录检查：because"),
            lines.end());
  EXPECT_TRUE(sent("Drop DATABASE verava9"));
  EXPECT_EQ(ui.messages().back().text, "安装新数据库成功！");
}

INSTANTIATE_TEST_SUITE_P(Queries, ScriptedLoginCheckSkips,
                         ::testing::Values(LoginQuery{"LoginExists", "select_into",
                                                      "syslogins where name"},
                                           LoginQuery{"OwnedDatabases", "select_rows", "suser_sid"},
                                           LoginQuery{"ConnectionsElsewhere", "select_into",
                                                      "sysprocesses.*b.name <> \\?"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
