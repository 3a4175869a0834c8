// The install procedure's early ends, its failure exit and the temporary copy of the
// template, against a scripted session and the real files of a scratch drive.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>

#include "tests/core/window_fixture.h"

namespace {

using testing_support::WindowFixture;

constexpr const char* kFailureBox = "警告|安装新数据库失败。";

class InstallProcedure : public WindowFixture {
 protected:
  InstallProcedure() {
    write_file("template.dat", "backup");
    session->answer("select_into", "sysdatabases where name", 100);  // no older database
  }

  // Runs the procedure with the template in the scratch drive; `prepare` acts on the
  // window first.
  bool install(const std::function<void(ui::WMain&)>& prepare = {}) {
    bool result = false;
    open_main([&](ui::WMain& w) {
      ui.type(w, "sle_sourcedb", (scratch.path() / "template.dat").string());
      if (prepare) prepare(w);
      result = w.wf_installdb();
    });
    return result;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& m : ui.messages()) out.push_back(m.title + "|" + m.text);
    return out;
  }
  void make_read_only(const std::string& name) {
    ASSERT_EQ(::chmod((scratch.path() / name).c_str(), 0444), 0);
  }
  // Files of the scratch drive that the copy made: the copy itself or a piece of one.
  std::vector<std::string> copies_left() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
      const std::string name = entry.path().filename().string();
      if (name.find("qm.tmp") != std::string::npos) found.push_back(name);
    }
    return found;
  }
};

TEST_F(InstallProcedure, AnEmptyTemplateFieldIsANoticeBeforeAnythingIsLogged) {
  EXPECT_FALSE(install([&](ui::WMain& w) { ui.type(w, "sle_sourcedb", ""); }));
  EXPECT_EQ(messages(), std::vector<std::string>{"提示|请选择数据库文件"});
  EXPECT_EQ(w_main->text("mle_1"), "none");
  EXPECT_EQ(w_main->text("st_info"), "");
  EXPECT_TRUE(session->calls.empty());
  EXPECT_EQ(ui.pointer(), rt::Pointer::Normal);
}

TEST_F(InstallProcedure, ARefusedAdministratorLoginPutsTheNormalPointerBack) {
  session->answer_error("connect", "^sa$", {18456}, "Login failed for user 'sa'.");
  EXPECT_FALSE(install());
  EXPECT_EQ(messages(), std::vector<std::string>{"KorvaneV10|不能连接到数据库。"});
  EXPECT_EQ(ui.pointer(), rt::Pointer::Normal);
  EXPECT_TRUE(session->statements().empty());
}

// The box stays as it was; the status line and the log say why, and for a refused login what
// usually lies behind it, since the server never tells the client.
TEST_F(InstallProcedure, ARefusedConnectionShowsTheDriversReasonOnTheStatusLineAndInTheLog) {
  struct Case {
    const char* name;
    std::string login;
    std::vector<long> numbers;
    std::string error;
    std::vector<std::string> more_lines;  // after the status line's own
  };
  const Case cases[] = {
      {"a SQL login",
       "sa",
       {18456},
       "Login failed for user 'sa'.",
       {"登录“sa”失败的常见原因：密码不正确；这个登录已被禁用；数据库服务器只允许Windows身份验证"
        "（这时请把管理员登录名留空，使用Windows 身份验证连接）。"}},
      {"a Windows account",
       "POS\\admin",
       {18456},
       "Login failed for user 'POS\\admin'.",
       {"Windows用户“POS\\admin”登录失败的常见原因：Windows用户名或密码不正确；这个Windows用户在"
        "数据库服务器上没有登录，或者它的登录已被禁用。"}},
      {"Windows authentication",
       "",
       {18452},
       "Login failed. The login is from an untrusted domain and cannot be used with Integrated "
       "authentication.",
       {"使用Windows "
        "身份验证登录失败的常见原因：运行安装程序的Windows用户在数据库服务器上没有登录，"
        "或者它的登录已被禁用；请以数据库服务器管理员的Windows用户运行安装程序，或者填写SQL "
        "Server登录名和密码。"}},
      // No login was refused: the reason alone.
      {"an unreachable server", "sa", {}, "Unable to connect: Adaptive Server is unavailable.", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session->rules.clear();
    session->answer_error("connect", "", c.numbers, c.error);
    const std::size_t boxes_before = ui.messages().size();
    EXPECT_FALSE(install([&](ui::WMain& w) { ui.type(w, "sle_sa", c.login); }));
    const std::string status = "不能连接到数据库：" + c.error;
    EXPECT_EQ(w_main->text("st_info"),
              c.more_lines.empty() ? status : status + " " + c.more_lines.front());
    std::vector<std::string> expected = {"开始安装系统数据库...", "正在连接数据库服务器..."};
    if (c.login.empty()) {
      expected.push_back(
          "管理员登录名为空：使用 Windows 身份验证（运行安装程序的 Windows 用户）连接数据库服务器");
    }
    expected.push_back(status);
    expected.insert(expected.end(), c.more_lines.begin(), c.more_lines.end());
    EXPECT_EQ(log_lines(), expected);
    const std::vector<std::string> boxes = messages();
    EXPECT_EQ(std::vector<std::string>(boxes.begin() + boxes_before, boxes.end()),
              std::vector<std::string>{"KorvaneV10|不能连接到数据库。"});
  }
}

// The failure exit's marks, written out in full: the status line, its log line, the error's
// own line and the box.
TEST_F(InstallProcedure, AFailedExistenceQueryEndsInTheFailureExit) {
  session->rules.clear();
  session->answer("select_into", "sysdatabases where name", -1,
                  "Invalid object name 'master.dbo.sysdatabases'.");
  EXPECT_FALSE(install());
  EXPECT_EQ(w_main->text("st_info"),
            "检测旧数据库及相关信息...    安装失败:Invalid object name 'master.dbo.sysdatabases'.");
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             "开始安装系统数据库...", "正在连接数据库服务器...", "连接数据库成功",
                             "正在复制模板数据库文件...", "检测旧数据库及相关信息...",
                             "检测旧数据库及相关信息...    安装失败:Invalid object name "
                             "'master.dbo.sysdatabases'.",
                             "Invalid object name 'master.dbo.sysdatabases'."}));
  EXPECT_EQ(messages(), std::vector<std::string>{kFailureBox});
  EXPECT_FALSE(session->connected());
  EXPECT_EQ(ui.pointer(), rt::Pointer::Normal);
  EXPECT_FALSE(sent("CREATE LOGIN"));  // nothing after the query
}

TEST_F(InstallProcedure, AFailedUseEndsInTheFailureExitBeforeTheChainMode) {
  session->answer("execute_immediate", "^use ", -1,
                  "Database 'verava9' does not exist. Make sure that the name is entered "
                  "correctly.");
  EXPECT_FALSE(install());
  EXPECT_EQ(w_main->text("st_info"),
            "装载系统模板数据库...    安装失败:Database 'verava9' does not exist. Make sure "
            "that the name is entered correctly.");
  const std::vector<std::string> lines = log_lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{
                "创建系统用户信息...",
                "装载系统模板数据库...    安装失败:Database 'verava9' does not exist. Make sure "
                "that the name is entered correctly.",
                "Database 'verava9' does not exist. Make sure that the name is entered "
                "correctly."}));
  EXPECT_EQ(messages(), std::vector<std::string>{kFailureBox});
  EXPECT_FALSE(session->connected());
  EXPECT_FALSE(sent("Delete from t_sys_system"));
  EXPECT_FALSE(sent("insert into t_sys_system"));
}

TEST_F(InstallProcedure, ALeftoverReadOnlyCopyIsClearedBeforeTheCopy) {
  write_file("qm.tmp", "left over from an earlier run");
  make_read_only("qm.tmp");
  EXPECT_TRUE(install());
  EXPECT_EQ(messages(), std::vector<std::string>{"KorvaneV10|安装新数据库成功！"});
  EXPECT_TRUE(copies_left().empty());
}

TEST_F(InstallProcedure, AReadOnlyTemplatesCopyIsStillRemovedAfterSuccess) {
  make_read_only("template.dat");  // the copy takes the read-only flag with it
  EXPECT_TRUE(install());
  EXPECT_EQ(messages(), std::vector<std::string>{"KorvaneV10|安装新数据库成功！"});
  EXPECT_TRUE(copies_left().empty());
}

TEST_F(InstallProcedure, ACopyThatFillsTheDiskLeavesNoHalfWrittenFile) {
  std::ofstream(scratch.path() / "template.dat", std::ios::binary)
      << std::string(3 << 20, 'x');  // 3 MiB
  platform.copy_through = [](rt::Platform& real, std::string_view from, std::string_view to,
                             bool fail_if_exists) {
    // Room for a third of it: a write past the file-size limit fails (EFBIG) instead of
    // raising SIGXFSZ, as on a full disk.
    struct rlimit before {};
    ::getrlimit(RLIMIT_FSIZE, &before);
    struct rlimit limited = before;
    limited.rlim_cur = 1 << 20;
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limited);
    const bool copied = real.copy_file(from, to, fail_if_exists);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    return copied;
  };
  // The copy comes before the checks: nothing on the server has changed.
  EXPECT_FALSE(install());
  const std::string error = (scratch.path() / "qm.tmp").string() + ": File too large";
  ASSERT_EQ(ui.messages().size(), 1u);
  EXPECT_EQ(ui.messages()[0].title, "警告");
  EXPECT_EQ(ui.messages()[0].text.rfind("不能写文件到磁盘。", 0), 0u);
  EXPECT_NE(ui.messages()[0].text.find(error), std::string::npos);
  EXPECT_NE(ui.messages()[0].text.find("服务器上没有做任何改动。"), std::string::npos);
  EXPECT_EQ(w_main->text("st_info"), "不能把模板数据库文件复制到c:\\qm.tmp：" + error);
  EXPECT_TRUE(copies_left().empty());
  EXPECT_FALSE(sent("RESTORE"));
  EXPECT_FALSE(sent("CREATE"));
}

}  // namespace
