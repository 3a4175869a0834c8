// Putting the old database back after a late failure, on a scripted server: which statements
// follow the failure exit for each failed step, what the operator is told, and the notes
// beside the copies that let a later run name them.
#include <algorithm>
#include <fstream>

#include "install/old_database_copies.h"
#include "tests/core/window_fixture.h"

namespace {

using testing_support::WindowFixture;

constexpr const char* kFailureBox = "安装新数据库失败。";

class ScriptedPutBack : public WindowFixture {
 protected:
  ScriptedPutBack() {
    std::filesystem::create_directories(scratch.path() / "data");
    write_file("template.dat", "backup");
    session->answer("select_into", "sysprocesses", 0, "", "", 0);
    // The application login as the installer leaves it before the restore: sysadmin, master.
    session->defaults.push_back(
        {"select_into", std::regex("^select sysadmin, dbname"), 0, "", "master", 1});
  }

  void over_existing() {
    session->answer("select_into", "sysdatabases where name", 0, "", "verava9");
    testing_support::retype_check_code_when_asked(ui);
  }
  // `operation` on statements matching `pattern` fails with `error` until the failure box is
  // shown: the put back then meets a server that works.
  void fail_until_the_failure_box(const std::string& operation, const std::string& pattern,
                                  const std::string& error) {
    transient_.push_back(session->rules.size());
    session->answer(operation, pattern, -1, error);
  }

  bool install() {
    bool result = true;
    ui.on_message([this](const rt::HeadlessUi::ShownMessage& m) {
      if (m.text != kFailureBox) return;
      status_at_failure = w_main->text("st_info");
      calls_at_failure = session->calls.size();
      for (auto at = transient_.rbegin(); at != transient_.rend(); ++at)
        session->rules.erase(session->rules.begin() + static_cast<std::ptrdiff_t>(*at));
      if (at_failure) at_failure();
    });
    open_main([&](ui::WMain& w) {
      ui.type(w, "sle_sourcedb", (scratch.path() / "template.dat").string());
      ui.type(w, "sle_sqldbpath", folder());
      ui.type(w, "sle_password", "Sa-Pass1");
      result = w.wf_installdb();
    });
    return result;
  }

  std::string folder() const { return (scratch.path() / "data").string(); }

  // "yyyy-mm-dd hh:mm:ss" from the copy's name.
  std::string copy_time() const {
    const std::string s = copy_path().substr(copy_path().size() - 19, 15);
    return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(9, 2) +
           ":" + s.substr(11, 2) + ":" + s.substr(13, 2);
  }
  // The copy this run made, as its log line names it.
  std::string copy_path() const {
    const std::string start = "旧数据库已备份到：";
    for (const std::string& line : log_lines())
      if (line.rfind(start, 0) == 0) return line.substr(start.size());
    return "(no copy)";
  }
  std::vector<std::string> statements_after_failure() const {
    std::vector<std::string> out;
    for (std::size_t i = calls_at_failure; i < session->calls.size(); ++i)
      if (!session->calls[i].sql.empty()) out.push_back(session->calls[i].sql);
    return out;
  }
  std::vector<std::string> log_after(const std::string& line) const {
    auto lines = log_lines();
    auto at = std::find(lines.begin(), lines.end(), line);
    return at == lines.end() ? std::vector<std::string>{"(no line " + line + ")"}
                             : std::vector<std::string>(at + 1, lines.end());
  }
  bool marker_there(const std::string& copy) const {
    return std::filesystem::exists(scratch.path() / "data" /
                                   (copy.substr(copy.rfind('\\') + 1) + ".pending"));
  }
  std::string restore_of(const std::string& copy) const {
    return "RESTORE DATABASE verava9 FROM DISK = N'" + copy + "' WITH REPLACE, STATS = 10";
  }

  std::string status_at_failure;
  std::size_t calls_at_failure = 0;
  std::vector<std::size_t> transient_;  // rules that fail only until the failure box
  std::function<void()> at_failure;     // changes the server once the failure box is shown
};

const std::string kLoginQuery = "select sysadmin, dbname from master.dbo.syslogins where name = ?";
const std::string kDefaultDb = "exec dbo.sp_defaultdb N'verava9', N'verava9'";

struct FailedStep {
  const char* name;
  std::string operation, pattern, error;
  std::string status;          // the status line the failure exit starts from
  bool login_dropped = false;  // the application login is gone when the put back starts
};
void PrintTo(const FailedStep& c, std::ostream* out) { *out << c.name; }

class ScriptedPutBackAfter : public ScriptedPutBack,
                             public ::testing::WithParamInterface<FailedStep> {};

TEST_P(ScriptedPutBackAfter, TheFailureExitThenTheOldDatabaseFromItsCopy) {
  const FailedStep& step = GetParam();
  over_existing();
  fail_until_the_failure_box(step.operation, step.pattern, step.error);
  if (step.login_dropped) session->answer("select_into", "^select sysadmin, dbname", 100);
  EXPECT_FALSE(install());
  const std::string copy = copy_path();

  // The failure exit as it always was: its status, the same two log lines, its box.
  const std::string status = step.status + "    安装失败:" + step.error;
  EXPECT_EQ(status_at_failure, status);
  const auto after = log_after(status);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after[0], step.error);

  // Then the put back, as the administrator on a connection of its own.
  std::vector<std::string> expected = {kLoginQuery};
  if (step.login_dropped)
    expected.insert(expected.end(),
                    {"CREATE LOGIN [verava9] WITH PASSWORD = N'wnqzpte', CHECK_POLICY = OFF",
                     "dbo.sp_addsrvrolemember N'verava9', sysadmin"});
  expected.insert(expected.end(), {restore_of(copy), kDefaultDb});
  EXPECT_EQ(statements_after_failure(), expected);
  const auto& reconnect = session->calls[calls_at_failure];
  EXPECT_EQ(reconnect.operation, "disconnect");
  const auto& admin = session->calls[calls_at_failure + 1];
  EXPECT_EQ(admin.operation, "connect");
  EXPECT_EQ(admin.login, "sa");
  EXPECT_EQ(admin.password, "Sa-Pass1");
  EXPECT_EQ(admin.database, "master");
  EXPECT_FALSE(session->is_connected);

  ASSERT_GE(ui.messages().size(), 2u);
  EXPECT_EQ(ui.messages()[ui.messages().size() - 2].text, kFailureBox);
  EXPECT_EQ(ui.messages().back().title, "警告");
  EXPECT_EQ(ui.messages().back().text,
            "安装没有完成，旧数据库已经恢复为安装前的样子，应用系统可以照常使用旧数据库。\r\n"
            "恢复所用的备份文件（备份时间 " +
                copy_time() + "）仍然保留在原处：\r\n" + copy + "\r\n排除故障后可以重新安装。");
  EXPECT_EQ(ui.messages().back().pointer, rt::Pointer::Busy);
  EXPECT_EQ(ui.pointer(), rt::Pointer::Normal);
  EXPECT_EQ(log_lines().back(), "旧数据库已从备份恢复：" + copy);
  EXPECT_EQ(w_main->text("st_info"), "旧数据库已从备份恢复：" + copy);
  // The old database is back: its copy stays, its note goes.
  EXPECT_FALSE(marker_there(copy));
}

INSTANTIATE_TEST_SUITE_P(
    EachStepAfterTheDrop, ScriptedPutBackAfter,
    ::testing::Values(
        FailedStep{"DropLogin", "execute_immediate", "sp_droplogin",
                   "'verava9' is not a valid login or you do not have permission.",
                   "删除旧数据库及相关信息失败！'verava9' is not a valid login or you do not "
                   "have permission."},
        FailedStep{"Role", "execute_immediate", "^dbo.sp_addsrvrolemember N'",
                   "User does not have permission to perform this action.", "开始创建新数据库...",
                   true},
        FailedStep{"Create", "execute_immediate", "^CREATE DATABASE", "CREATE DATABASE failed.",
                   "开始创建新数据库..."},
        FailedStep{"TemplateRestore", "execute_immediate", "qm\\.tmp",
                   "RESTORE DATABASE is terminating abnormally.", "装载系统模板数据库..."},
        FailedStep{"DefaultDatabase", "execute_immediate", "sp_defaultdb",
                   "The database 'verava9' does not exist.", "装载系统模板数据库..."},
        FailedStep{"Use", "execute_immediate", "^use ",
                   "Database 'verava9' does not exist. Make sure that the name is entered "
                   "correctly.",
                   "装载系统模板数据库..."},
        FailedStep{"ChainModeRow", "execute_statement", "^insert into t_sys_system",
                   "Invalid object name 't_sys_system'.", "装载系统模板数据库..."},
        FailedStep{"ConnectionLost", "execute_immediate", "qm\\.tmp",
                   "[FreeTDS][SQL Server]Unexpected EOF from the server", "装载系统模板数据库..."}),
    [](const auto& info) { return std::string(info.param.name); });

// The drop-login case: the login is still there, with the old database as its default.
TEST_F(ScriptedPutBack, ALoginThatWasNeverDroppedIsLeftAlone) {
  over_existing();
  session->answer("select_into", "^select sysadmin, dbname", 0, "", "verava9", 1);
  fail_until_the_failure_box("execute_immediate", "sp_droplogin", "no such login");
  EXPECT_FALSE(install());
  EXPECT_EQ(statements_after_failure(),
            (std::vector<std::string>{kLoginQuery, restore_of(copy_path())}));
}

TEST_F(ScriptedPutBack, TheReconnectionAsTheApplicationLoginFailed) {
  over_existing();
  session->answer("connect", "^verava9$", -1, "Login failed for user 'verava9'.");
  EXPECT_FALSE(install());
  EXPECT_EQ(status_at_failure, "开始创建新数据库...    安装失败:Login failed for user 'verava9'.");
  EXPECT_EQ(statements_after_failure(),
            (std::vector<std::string>{kLoginQuery, restore_of(copy_path()), kDefaultDb}));
  ASSERT_EQ(ui.messages().size(), 3u);
  EXPECT_EQ(ui.messages()[0].text, "不能连接到数据库。");
  EXPECT_EQ(ui.messages()[1].text, kFailureBox);
}

TEST_F(ScriptedPutBack, AFailedRestoreOfTheCopyIsToldWithTheServersErrorAndKeepsTheNote) {
  over_existing();
  fail_until_the_failure_box("execute_statement", "^insert into", "Invalid object name 'x'.");
  const std::string error =
      "Exclusive access could not be obtained because the database is in use. RESTORE DATABASE "
      "is terminating abnormally.";
  session->answer("execute_immediate", "WITH REPLACE, STATS = 10$", -1, error);
  EXPECT_FALSE(install());
  const std::string copy = copy_path();
  EXPECT_EQ(statements_after_failure(), (std::vector<std::string>{kLoginQuery, restore_of(copy)}));
  const auto after = log_after("开始恢复旧数据库...");
  EXPECT_EQ(after, (std::vector<std::string>{"正在从备份恢复旧数据库：" + copy, error,
                                             "旧数据库没有恢复，它的数据在备份：" + copy}));
  const std::string& told = ui.messages().back().text;
  EXPECT_NE(told.find("旧数据库也没有能够恢复"), std::string::npos) << told;
  EXPECT_NE(told.find("服务器的错误信息：" + error), std::string::npos) << told;
  EXPECT_NE(told.find("\r\n" + copy + "\r\n"), std::string::npos) << told;
  EXPECT_TRUE(marker_there(copy));
  EXPECT_FALSE(session->is_connected);
}

TEST_F(ScriptedPutBack, AServerThatCannotBeReachedAnyMoreIsToldAsSuch) {
  over_existing();
  fail_until_the_failure_box("execute_statement", "^insert into", "Invalid object name 'x'.");
  at_failure = [&] {
    session->answer("connect", "^sa$", -1, "Unable to connect: Adaptive Server is unavailable");
  };
  EXPECT_FALSE(install());
  EXPECT_TRUE(statements_after_failure().empty());
  ASSERT_EQ(ui.messages().size(), 2u);
  EXPECT_NE(ui.messages()[1].text.find("Adaptive Server is unavailable"), std::string::npos);
  EXPECT_EQ(log_lines().back(), "旧数据库没有恢复，它的数据在备份：" + copy_path());
  EXPECT_TRUE(marker_there(copy_path()));
}

// A drop refused by the server leaves the old database where it was: nothing to put back,
// nothing more to tell than the failure itself.
TEST_F(ScriptedPutBack, AFailedDropLeavesTheOldDatabaseAndTheFailureAsItWas) {
  over_existing();
  fail_until_the_failure_box("execute_immediate", "^Drop DATABASE",
                             "Cannot drop database \"verava9\" because it is currently in use.");
  EXPECT_FALSE(install());
  EXPECT_EQ(statements_after_failure(),
            std::vector<std::string>{"select name from master.dbo.sysdatabases where name = ?"});
  ASSERT_EQ(ui.messages().size(), 1u);
  EXPECT_EQ(ui.messages()[0].text, kFailureBox);
  EXPECT_EQ(log_lines().back(), "Cannot drop database \"verava9\" because it is currently in use.");
  EXPECT_EQ(w_main->text("st_info"), status_at_failure);
  EXPECT_FALSE(marker_there(copy_path()));
}

// A connection that broke during the drop: the server may have dropped it all the same.
TEST_F(ScriptedPutBack, ADropWhoseOutcomeIsUnknownIsCheckedAndPutBack) {
  over_existing();
  fail_until_the_failure_box("execute_immediate", "^Drop DATABASE", "Communication link failure");
  at_failure = [&] {
    session->rules.insert(session->rules.begin(),
                          {"select_into", std::regex("sysdatabases where name"), 100});
  };
  EXPECT_FALSE(install());
  EXPECT_EQ(statements_after_failure(),
            (std::vector<std::string>{"select name from master.dbo.sysdatabases where name = ?",
                                      kLoginQuery, restore_of(copy_path()), kDefaultDb}));
  EXPECT_EQ(log_lines().back(), "旧数据库已从备份恢复：" + copy_path());
}

// ... and when the server cannot say whether the database is still there, nothing is
// restored over what may be intact; the operator learns where the copy is.
enum class AfterTheDrop { Unreachable, QueryRefused };
const char* name_of(AfterTheDrop after) {
  return after == AfterTheDrop::Unreachable ? "ServerUnreachable" : "QueryRefused";
}
void PrintTo(AfterTheDrop after, std::ostream* out) { *out << name_of(after); }
class UnknownDrop : public ScriptedPutBack, public ::testing::WithParamInterface<AfterTheDrop> {};

TEST_P(UnknownDrop, KeepsTheCopyAndSaysSo) {
  over_existing();
  fail_until_the_failure_box("execute_immediate", "^Drop DATABASE", "Communication link failure");
  at_failure = [&] {
    if (GetParam() == AfterTheDrop::Unreachable)
      session->answer("connect", "^sa$", -1, "Server is unavailable");
    else
      session->rules.insert(
          session->rules.begin(),
          {"select_into", std::regex("sysdatabases where name"), -1, "Server is unavailable"});
  };
  EXPECT_FALSE(install());
  const std::string copy = copy_path();
  for (const std::string& statement : statements_after_failure())
    EXPECT_EQ(statement.find("RESTORE"), std::string::npos) << statement;
  ASSERT_EQ(ui.messages().size(), 2u);
  EXPECT_EQ(ui.messages()[1].title, "警告");
  const std::string& told = ui.messages()[1].text;
  for (const std::string& part : {std::string("不能确认旧数据库是否还在服务器上"),
                                  std::string("Server is unavailable"), "\r\n" + copy + "\r\n"})
    EXPECT_NE(told.find(part), std::string::npos) << told;
  EXPECT_EQ(log_lines().back(), "旧数据库没有恢复，它的数据在备份：" + copy);
  EXPECT_TRUE(marker_there(copy));
  EXPECT_FALSE(session->is_connected);
}

INSTANTIATE_TEST_SUITE_P(ADrop, UnknownDrop,
                         ::testing::Values(AfterTheDrop::Unreachable, AfterTheDrop::QueryRefused),
                         [](const auto& info) { return std::string(name_of(info.param)); });

TEST_F(ScriptedPutBack, WithoutACopyTheOperatorLearnsThatTheOldDatabaseIsGone) {
  write_file("dbinstall.ini", "[database]\nbackupold=0\n");
  over_existing();
  fail_until_the_failure_box("execute_statement", "^insert into", "Invalid object name 'x'.");
  EXPECT_FALSE(install());
  EXPECT_TRUE(statements_after_failure().empty());
  ASSERT_EQ(ui.messages().size(), 2u);
  EXPECT_EQ(ui.messages()[1].title, "警告");
  EXPECT_NE(ui.messages()[1].text.find("backupold=0"), std::string::npos);
  EXPECT_EQ(log_lines().back(), "旧数据库没有恢复：没有旧数据库的备份。");
}

TEST_F(ScriptedPutBack, AFreshInstallationThatFailsHasNothingToPutBack) {
  session->answer("select_into", "sysdatabases where name", 100);
  fail_until_the_failure_box("execute_statement", "^insert into", "Invalid object name 'x'.");
  EXPECT_FALSE(install());
  EXPECT_TRUE(statements_after_failure().empty());
  ASSERT_EQ(ui.messages().size(), 1u);
  EXPECT_EQ(log_lines().back(), "Invalid object name 'x'.");
}

// Copies an earlier run left, with their notes, and files that only look like them.
class EarlierCopies : public ScriptedPutBack {
 protected:
  void leave(const std::string& name, bool with_copy = true) {
    if (with_copy) write_file("data/" + name, "copy");
    write_file("data/" + name + ".pending", "note");
  }
  std::string earlier(const std::string& name) const { return folder() + "\\" + name; }
};

TEST_F(EarlierCopies, AreLoggedAfterTheConnectionAndForgottenOnceAnInstallationCompletes) {
  leave("verava9_20250102_090000.bak");
  leave("VERAVA9_20250101_080000.bak");
  leave("verava9_20250103_100000.bak", /*with_copy=*/false);
  leave("verava9_2_20250101_080000.bak");  // another database's
  leave("shop_20250101_080000.bak");
  write_file("data/verava9_20250104.bak.pending", "not a copy's note");
  session->answer("select_into", "sysdatabases where name", 100);
  EXPECT_TRUE(install());
  const auto lines = log_lines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.begin() + 6),
            (std::vector<std::string>{
                "上次没有完成的安装留下了旧数据库的备份：" +
                    earlier("VERAVA9_20250101_080000.bak") + "（备份时间 2025-01-01 08:00:00）",
                "上次没有完成的安装留下了旧数据库的备份：" +
                    earlier("verava9_20250102_090000.bak") + "（备份时间 2025-01-02 09:00:00）",
                "上次没有完成的安装所做的旧数据库备份已经不在原处：" +
                    earlier("verava9_20250103_100000.bak") + "（备份时间 2025-01-03 10:00:00）"}));
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[6], "正在复制模板数据库文件...");
  // Completed: the notes go, every copy stays.
  const auto data = scratch.path() / "data";
  for (const char* gone :
       {"verava9_20250102_090000.bak.pending", "VERAVA9_20250101_080000.bak.pending",
        "verava9_20250103_100000.bak.pending"})
    EXPECT_FALSE(std::filesystem::exists(data / gone)) << gone;
  for (const char* kept : {"verava9_20250102_090000.bak", "VERAVA9_20250101_080000.bak",
                           "verava9_2_20250101_080000.bak.pending",
                           "shop_20250101_080000.bak.pending", "verava9_20250104.bak.pending"})
    EXPECT_TRUE(std::filesystem::exists(data / kept)) << kept;
}

// Earlier runs were cut off after the drop (the later one perhaps by an installer that took
// what the first left for the old database): nothing of the name is left, and this run fails
// too. The store gets back the database it had before the first of them, and once it is back
// no note names a copy any more.
TEST_F(EarlierCopies, ArePutBackWhenNothingOfTheNameWasLeft) {
  leave("verava9_20250101_080000.bak");
  leave("verava9_20250102_090000.bak");
  session->answer("select_into", "sysdatabases where name", 100);
  fail_until_the_failure_box("execute_statement", "^insert into", "Invalid object name 'x'.");
  EXPECT_FALSE(install());
  const std::string earliest = earlier("verava9_20250101_080000.bak");
  EXPECT_EQ(statements_after_failure(),
            (std::vector<std::string>{kLoginQuery, restore_of(earliest), kDefaultDb}));
  const std::string& told = ui.messages().back().text;
  EXPECT_NE(told.find("旧数据库已经恢复为上次没有完成的安装之前的样子"), std::string::npos) << told;
  EXPECT_NE(told.find("（备份时间 2025-01-01 08:00:00）仍然保留在原处：\r\n" + earliest + "\r\n"),
            std::string::npos)
      << told;
  for (const char* note :
       {"data/verava9_20250101_080000.bak.pending", "data/verava9_20250102_090000.bak.pending"})
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / note)) << note;
}

// An earlier run's copy is there and the database of the name is too: the server's creation
// date tells whether that run (or one after it) made the database, and so which copy holds
// the store's data when this run fails late.
struct ThereAfterAnEarlierRun {
  const char* name;
  std::optional<std::string> created;  // the database's crdate; none: the server does not say
  bool backup_old;
  enum { own_copy, earlier_copy, none } put_back;
  bool earlier_note_stays;
};
void PrintTo(const ThereAfterAnEarlierRun& c, std::ostream* out) { *out << c.name; }

class EarlierCopiesAndADatabase : public EarlierCopies,
                                  public ::testing::WithParamInterface<ThereAfterAnEarlierRun> {};

TEST_P(EarlierCopiesAndADatabase, PutBackTheCopyThatHoldsTheStoresData) {
  const ThereAfterAnEarlierRun& c = GetParam();
  leave("verava9_20250101_080000.bak");
  if (!c.backup_old) write_file("dbinstall.ini", "[database]\nbackupold=0\n");
  if (c.created) {
    session->answer("select_into", "^select crdate from master.dbo.sysdatabases", 0, "",
                    *c.created);
  } else {
    session->answer("select_into", "^select crdate from master.dbo.sysdatabases", -1, "refused");
  }
  over_existing();
  fail_until_the_failure_box("execute_statement", "^insert into", "Invalid object name 'x'.");
  // The notes in the data folder when the old database is dropped.
  std::vector<std::string> notes_at_the_drop;
  session->set_wait_hook([&] {
    if (session->calls.empty() || session->calls.back().sql.rfind("Drop DATABASE", 0) != 0) return;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path() / "data"))
      if (entry.path().extension() == ".pending")
        notes_at_the_drop.push_back(folder() + "\\" + entry.path().stem().string());
  });
  session->waits_per_call = 1;
  EXPECT_FALSE(install());

  const std::string earliest = earlier("verava9_20250101_080000.bak");
  const bool copied = sent("BACKUP DATABASE");
  EXPECT_EQ(copied, c.backup_old && c.put_back != ThereAfterAnEarlierRun::earlier_copy);
  std::vector<std::string> restores;
  for (const std::string& statement : statements_after_failure())
    if (statement.rfind("RESTORE DATABASE", 0) == 0) restores.push_back(statement);
  const std::string& told = ui.messages().back().text;
  switch (c.put_back) {
    case ThereAfterAnEarlierRun::own_copy:
      EXPECT_EQ(restores, std::vector<std::string>{restore_of(copy_path())});
      break;
    case ThereAfterAnEarlierRun::earlier_copy:
      EXPECT_EQ(restores, std::vector<std::string>{restore_of(earliest)});
      EXPECT_NE(told.find("旧数据库已经恢复为上次没有完成的安装之前的样子"), std::string::npos)
          << told;
      EXPECT_NE(told.find("\r\n" + earliest + "\r\n"), std::string::npos) << told;
      break;
    case ThereAfterAnEarlierRun::none:
      EXPECT_TRUE(restores.empty()) << restores.front();
      EXPECT_NE(told.find("backupold=0"), std::string::npos) << told;
      break;
  }
  // While the old database is gone, a note names the copy that holds its data; the earlier
  // one's stays only where the server did not tell what the database is.
  std::sort(notes_at_the_drop.begin(), notes_at_the_drop.end());
  if (c.put_back == ThereAfterAnEarlierRun::own_copy) {
    const std::vector<std::string> expected = c.earlier_note_stays
                                                  ? std::vector<std::string>{earliest, copy_path()}
                                                  : std::vector<std::string>{copy_path()};
    EXPECT_EQ(notes_at_the_drop, expected);
  } else if (c.put_back == ThereAfterAnEarlierRun::earlier_copy) {
    EXPECT_EQ(notes_at_the_drop, std::vector<std::string>{earliest});
  }
  if (c.put_back != ThereAfterAnEarlierRun::earlier_copy) {
    EXPECT_EQ(marker_there(earliest), c.earlier_note_stays);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Created, EarlierCopiesAndADatabase,
    ::testing::Values(
        // Made after the copy: what the earlier run left, holding none of the store's data.
        ThereAfterAnEarlierRun{"ByTheEarlierRun", "2025-01-01 08:00:07.000", true,
                               ThereAfterAnEarlierRun::earlier_copy, false},
        ThereAfterAnEarlierRun{"ByTheEarlierRunWithoutCopies", "2025-01-01 08:00:00.000", false,
                               ThereAfterAnEarlierRun::earlier_copy, false},
        // Made before: the earlier run was cut off before its drop, and the store went on using
        // it; this run's copy holds what the earlier one held and more.
        ThereAfterAnEarlierRun{"BeforeTheEarlierRun", "2024-12-31 18:30:00.000", true,
                               ThereAfterAnEarlierRun::own_copy, false},
        // ... and with backupold=0 nothing holds it: an older copy is not put back in its place.
        ThereAfterAnEarlierRun{"BeforeTheEarlierRunWithoutCopies", "2024-12-31 18:30:00.000", false,
                               ThereAfterAnEarlierRun::none, true},
        // Not told: copied as the old data, and the earlier copy stays named.
        ThereAfterAnEarlierRun{"NotTold", std::nullopt, true, ThereAfterAnEarlierRun::own_copy,
                               true},
        ThereAfterAnEarlierRun{"NotAServersDate", "verava9", true, ThereAfterAnEarlierRun::own_copy,
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

// The earlier run was cut off during a restore: the server refuses to copy what it left,
// which holds nothing; the installation goes on, and a late failure puts back the earlier
// run's copy.
TEST_F(EarlierCopies, ADatabaseLeftInTheMiddleOfARestoreIsReplacedWithoutACopy) {
  leave("verava9_20250101_080000.bak");
  over_existing();
  const std::string refused =
      "Database 'verava9' cannot be opened. It is in the middle of a restore. BACKUP DATABASE is "
      "terminating abnormally.";
  session->answer("execute_immediate", "^BACKUP DATABASE", -1, refused);
  session->answer("select_into", "databasepropertyex", 0, "", "RESTORING");
  fail_until_the_failure_box("execute_statement", "^insert into", "Invalid object name 'x'.");
  EXPECT_FALSE(install());
  const std::string copy = earlier("verava9_20250101_080000.bak");
  auto lines = log_lines();
  auto drop = std::find(lines.begin(), lines.end(), "删除旧数据库及相关信息...");
  ASSERT_NE(drop, lines.end());
  ASSERT_GE(drop - lines.begin(), 2);
  EXPECT_EQ(*(drop - 2), "旧数据库停在还原中，不能备份：" + refused);
  EXPECT_EQ(*(drop - 1), "它的数据在上次没有完成的安装所做的备份中：" + copy);
  EXPECT_EQ(statements_after_failure(),
            (std::vector<std::string>{kLoginQuery, restore_of(copy), kDefaultDb}));
}

TEST_F(EarlierCopies, DoNotStandInForACopyOfADatabaseThatIsThere) {
  leave("verava9_20250101_080000.bak");
  over_existing();
  session->answer("execute_immediate", "^BACKUP DATABASE", -1, "disk full");
  session->answer("select_into", "databasepropertyex", 0, "", "ONLINE");
  EXPECT_FALSE(install());
  EXPECT_EQ(w_main->text("st_info"), "备份旧数据库失败：disk full");
  for (const std::string& statement : session->statements())
    EXPECT_NE(statement.rfind("Drop DATABASE", 0), 0u) << statement;
}

// An installation on an empty server cut off during its restore leaves a database in the
// middle of it, and no copy: the next run replaces it, and has nothing to put back.
TEST_F(ScriptedPutBack, ADatabaseLeftInTheMiddleOfARestoreWithoutAnyCopyIsReplaced) {
  over_existing();
  session->answer("execute_immediate", "^BACKUP DATABASE", -1, "in the middle of a restore");
  session->answer("select_into", "databasepropertyex", 0, "", "RESTORING");
  fail_until_the_failure_box("execute_statement", "^insert into", "Invalid object name 'x'.");
  EXPECT_FALSE(install());
  auto lines = log_lines();
  auto drop = std::find(lines.begin(), lines.end(), "删除旧数据库及相关信息...");
  ASSERT_NE(drop, lines.end());
  ASSERT_NE(drop, lines.begin());
  EXPECT_EQ(*(drop - 1), "它是一次没有完成的还原留下的，其中没有可以保留的数据。");
  EXPECT_TRUE(statements_after_failure().empty());
  ASSERT_EQ(ui.messages().size(), 1u);
  EXPECT_EQ(ui.messages()[0].text, kFailureBox);
}

// Two runs in the same second, or a copy already there: each reservation gets a file of its
// own, and the BACKUP writes only over that.
TEST_F(ScriptedPutBack, ANewCopyNeverReplacesAnEarlierOneNorAnotherRunsReservation) {
  std::tm when{};
  when.tm_year = 2025 - 1900;
  when.tm_mon = 0;
  when.tm_mday = 1;
  when.tm_hour = 8;
  when.tm_isdst = -1;
  const std::time_t at = std::mktime(&when);
  write_file("data/verava9_20250101_080001.bak", "an earlier copy");
  auto first = install::reserve_copy(platform, folder(), "verava9", at);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->path, folder() + "\\verava9_20250101_080000.bak");
  EXPECT_EQ(first->time, "2025-01-01 08:00:00");
  auto second = install::reserve_copy(platform, folder(), "verava9", at);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->path, folder() + "\\verava9_20250101_080002.bak");
  EXPECT_EQ(std::filesystem::file_size(scratch.path() / "data/verava9_20250101_080000.bak"), 0u);
  std::ifstream earlier(scratch.path() / "data/verava9_20250101_080001.bak");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier copy");

  // A folder that is not there is no reason to try an hour of names.
  EXPECT_FALSE(install::reserve_copy(platform, folder() + "\\absent", "verava9", at));
  EXPECT_NE(platform.last_error(), "");
}

}  // namespace
