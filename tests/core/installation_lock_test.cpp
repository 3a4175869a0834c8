// One installation at a time: the lock on a session of its own, held from just after the
// administrator's connection to the end of every way an installation ends, and the refusal
// that names who holds it, on scripted servers.
#include "install/installation_lock.h"

#include "tests/core/window_fixture.h"

namespace {

using testing_support::ScriptedSession;
using testing_support::WindowFixture;

constexpr const char* kTake =
    "DECLARE @r int; EXEC @r = sp_getapplock @Resource = N'db_install_pos:verava9', @LockMode = "
    "'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; SELECT @r";
constexpr const char* kRelease =
    "EXEC sp_releaseapplock @Resource = N'db_install_pos:verava9', @LockOwner = 'Session'";

class ScriptedInstallationLock : public WindowFixture {
 protected:
  ScriptedInstallationLock() {
    write_file("template.dat", "backup");
    platform.place_folder(data_folder, scratch.path() / "server data");
    session->answer("select_into", "sysprocesses", 0, "", "", 0);
    session->defaults.push_back(
        {"select_into", std::regex("^select sysadmin, dbname"), 0, "", "master", 1});
    // Each of the lock session's operations notes how far the installation had got.
    lock_session->waits_per_call = 1;
    lock_session->set_wait_hook(
        [this] { main_calls_at_lock_call.push_back(session->calls.size()); });
  }

  void over_existing() {
    session->answer("select_into", "sysdatabases where name", 0, "", "verava9");
    testing_support::retype_check_code_when_asked(ui);
  }

  bool install() {
    bool result = false;
    open_main([&](ui::WMain& w) {
      ui.type(w, "sle_sourcedb", (scratch.path() / "template.dat").string());
      ui.type(w, "sle_sqldbpath", data_folder);
      result = w.wf_installdb();
    });
    return result;
  }

  std::vector<std::string> lock_operations() const {
    std::vector<std::string> out;
    for (const ScriptedSession::Call& call : lock_session->calls)
      out.push_back(call.operation + (call.sql.empty() ? "" : " " + call.sql));
    return out;
  }

  std::string data_folder = "E:\\pos data";
  std::vector<std::size_t> main_calls_at_lock_call;
};

struct EndingCase {
  const char* name;
  std::function<void(ScriptedSession& server, rt::HeadlessUi& ui)> prepare;
  bool installs;
};
void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

class LockHeldToTheEnd : public ScriptedInstallationLock,
                         public ::testing::WithParamInterface<EndingCase> {};

// Taken as the administrator right after the first connection, given back after the last
// statement of the installation, a put-back's included, and its session closed.
TEST_P(LockHeldToTheEnd, IsTakenFirstAndGivenBackLast) {
  GetParam().prepare(*session, ui);
  EXPECT_EQ(install(), GetParam().installs);
  EXPECT_EQ(lock_operations(),
            (std::vector<std::string>{"disconnect", "connect", "select_into " + std::string(kTake),
                                      "execute_immediate " + std::string(kRelease), "disconnect"}));
  EXPECT_EQ(lock_session->calls[1].login, "sa");
  EXPECT_FALSE(lock_session->connected());
  // The installation had connected, and sent nothing else, when the lock was asked for...
  ASSERT_EQ(main_calls_at_lock_call.size(), 3u);
  EXPECT_EQ(main_calls_at_lock_call[1], 2u);
  EXPECT_EQ(session->calls[1].operation, "connect");
  // ... and had sent all it sends when it was given back.
  EXPECT_EQ(main_calls_at_lock_call[2], session->calls.size());
}

INSTANTIATE_TEST_SUITE_P(
    EveryEnding, LockHeldToTheEnd,
    ::testing::Values(EndingCase{"Installed",
                                 [](ScriptedSession& server, rt::HeadlessUi&) {
                                   server.answer("select_into", "sysdatabases where name", 100);
                                 },
                                 true},
                      EndingCase{"RefusedByACheck",
                                 [](ScriptedSession& server, rt::HeadlessUi&) {
                                   server.answer_rows("xp_fileexist", {{"0", "0", "1"}});
                                 },
                                 false},
                      EndingCase{"FailedAndPutBack",
                                 [](ScriptedSession& server, rt::HeadlessUi& ui) {
                                   server.answer("select_into", "sysdatabases where name", 0, "",
                                                 "verava9");
                                   testing_support::retype_check_code_when_asked(ui);
                                   server.answer("execute_statement", "^insert into", -1,
                                                 "Invalid object");
                                   // The put-back's restore is the installation's last statement.
                                   server.answer("execute_immediate", "^RESTORE DATABASE.*\\.bak",
                                                 0);
                                 },
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

struct HolderCase {
  const char* name;
  ScriptedSession::Rows rows;  // what the lock manager says of the holder
  std::string told;
};
void PrintTo(const HolderCase& c, std::ostream* out) { *out << c.name; }

class AnotherInstallation : public ScriptedInstallationLock,
                            public ::testing::WithParamInterface<HolderCase> {};

TEST_P(AnotherInstallation, IsNamedAndNothingIsSent) {
  lock_session->answer("select_into", "sp_getapplock", 0, "", "", -1);
  lock_session->answer_rows("dm_tran_locks", GetParam().rows);
  EXPECT_FALSE(install());
  const std::string reason = "另一个安装程序正在安装数据库verava9（" + GetParam().told + "）";
  ASSERT_EQ(ui.messages().size(), 1u);
  EXPECT_EQ(ui.messages()[0].title, "警告");
  EXPECT_EQ(ui.messages()[0].text, "另一个安装程序正在安装数据库verava9：" + GetParam().told +
                                       "。\r\n两个安装同时进行会让旧数据库的数据丢失，这次安装已经"
                                       "停止。请等那边的安装结束后再安装。\r\n服务器上没有做任何"
                                       "改动。");
  EXPECT_EQ(w_main->text("st_info"), reason);
  EXPECT_EQ(log_lines().back(), reason);
  EXPECT_TRUE(session->statements().empty());
  EXPECT_FALSE(session->connected());
  // Not held, so not given back.
  EXPECT_EQ(lock_operations().back(), "disconnect");
  EXPECT_FALSE(lock_session->connected());
  for (const std::string& sent : lock_operations())
    EXPECT_EQ(sent.find("sp_releaseapplock"), std::string::npos);
  // Only the holder of this database's lock, as the lock manager shows its name.
  const ScriptedSession::Call& asked = lock_session->calls[3];
  ASSERT_NE(asked.sql.find("dm_tran_locks"), std::string::npos);
  EXPECT_EQ(asked.inputs, std::vector<std::string>{"%:[[]db[_]install[_]pos:verava9]:%"});
}

INSTANTIATE_TEST_SUITE_P(
    Holders, AnotherInstallation,
    ::testing::Values(HolderCase{"MachineAndTime",
                                 {{"TILL-3      ", "2026-12-13 08:53:41.000"}},
                                 "在计算机 TILL-3 上，从 2026-12-13 08:53:41 开始"},
                      HolderCase{"MachineOnly",
                                 {{"TILL-3", ""}},
                                 "在计算机 TILL-3 上（服务器没有说明它从什么时候开始）"},
                      HolderCase{"NotTold", {}, "服务器没有说明它在哪台计算机上、从什么时候开始"}),
    [](const auto& info) { return std::string(info.param.name); });

// A lock that cannot be asked for is a check that could not be made: logged, and the
// installation goes on.
TEST_F(ScriptedInstallationLock, ThatCannotBeAskedForIsLoggedAndTheInstallationGoesOn) {
  session->answer("select_into", "sysdatabases where name", 100);
  for (const auto& [operation, error] : std::vector<std::pair<std::string, std::string>>{
           {"connect", "不能另开一个连接：no room"}, {"select_into", "refused"}}) {
    lock_session->rules.clear();
    lock_session->calls.clear();
    lock_session->answer(operation, ".", -1, operation == "connect" ? "no room" : "refused");
    EXPECT_TRUE(install()) << operation;
    const auto lines = log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "没有能够确认是否有其他安装程序同时在安装这个数据库，安装继续：" + error),
              lines.end())
        << operation;
    EXPECT_FALSE(lock_session->connected());
  }
}

TEST(InstallationLockResource, FoldsTheCaseOfTheDatabaseName) {
  EXPECT_EQ(install::installation_lock_resource("Verava9"), "db_install_pos:verava9");
  EXPECT_EQ(install::installation_lock_resource("门店_A"), "db_install_pos:门店_a");
}

}  // namespace
