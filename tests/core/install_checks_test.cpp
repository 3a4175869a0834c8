// The checks before anything on the server changes, and the copy of the old database made
// before it is dropped, on a scripted server: what each answer makes the installer do.
#include <regex>

#include "tests/core/window_fixture.h"

namespace {

using testing_support::ScriptedSession;
using testing_support::WindowFixture;

constexpr const char* kTemplateError =
    "The media family on device 'x' is incorrectly formed. SQL Server cannot process this "
    "media family. RESTORE FILELIST is terminating abnormally.";

class ScriptedInstallChecks : public WindowFixture {
 protected:
  // Runs the procedure over an existing database (or on an empty server); the check code is
  // typed when the dialog opens.
  bool install(bool over_existing) {
    write_file("template.dat", "backup");
    if (over_existing) {
      session->answer("select_into", "sysdatabases where name", 0, "", "verava9");
      testing_support::retype_check_code_when_asked(ui, [this] { dialog_shown = true; });
    } else {
      session->answer("select_into", "sysdatabases where name", 100);
    }
    bool result = false;
    open_main([&](ui::WMain& w) {
      ui.type(w, "sle_sourcedb", template_path());
      ui.type(w, "sle_sqldbpath", data_folder);
      result = w.wf_installdb();
    });
    return result;
  }

  std::string template_path() const { return (scratch.path() / "template.dat").string(); }
  std::string data_folder = "E:\\pos data";

  // What every refusal leaves: one warning box, the reason on the status line and as the
  // log's last line, the session closed, the normal pointer, nothing changed on the server.
  void expect_refused(const std::string& reason) {
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].title, "警告");
    EXPECT_EQ(ui.messages()[0].pointer, rt::Pointer::Normal);
    EXPECT_EQ(w_main->text("st_info"), reason);
    ASSERT_FALSE(log_lines().empty());
    EXPECT_EQ(log_lines().back(), reason);
    EXPECT_FALSE(session->connected());
    EXPECT_EQ(session->calls.back().operation, "disconnect");
    EXPECT_EQ(ui.pointer(), rt::Pointer::Normal);
    for (const char* change :
         {"Drop", "dbo.sp_droplogin", "dbo.sp_addlogin", "CREATE", "RESTORE DATABASE"})
      EXPECT_FALSE(sent(change)) << change;
  }

  bool dialog_shown = false;
};

struct RefusalCase {
  const char* name;
  bool over_existing;
  std::function<void(ScriptedSession&)> server;
  std::string reason;
  std::vector<std::string> told;  // what the box names
};

// Failure messages name the case, not its bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class Refusals : public ScriptedInstallChecks, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, StopBeforeAnythingChanges) {
  GetParam().server(*session);
  EXPECT_FALSE(install(GetParam().over_existing));
  std::string reason = GetParam().reason;
  reason = std::regex_replace(reason, std::regex("TEMPLATE"), template_path());
  expect_refused(reason);
  for (std::string told : GetParam().told) {
    told = std::regex_replace(told, std::regex("TEMPLATE"), template_path());
    EXPECT_NE(ui.messages()[0].text.find(told), std::string::npos) << told;
  }
  // A refusal over an existing database comes before the operator types the check code.
  EXPECT_FALSE(dialog_shown);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, Refusals,
    ::testing::Values(
        RefusalCase{
            "TemplateNotABackup",
            true,
            [](ScriptedSession& s) {
              s.answer_error("select_rows", "^RESTORE FILELISTONLY", {3241, 3013}, kTemplateError);
            },
            "模板数据库文件不是SQL Server数据库备份：TEMPLATE",
            {"TEMPLATE", "不是SQL Server数据库备份", "请选择正确的模板数据库文件"}},
        RefusalCase{"TemplateWithOtherLogicalNames",
                    false,
                    [](ScriptedSession& s) {
                      s.answer_rows("^RESTORE FILELISTONLY",
                                    {{"shop_data", "d.mdf", "D"}, {"VERAVA9_LOG", "l.ldf", "L"}});
                    },
                    "模板数据库文件中缺少逻辑文件：verava9_data",
                    {"verava9_data", "shop_data、VERAVA9_LOG"}},
        RefusalCase{"DataFolderMissing",
                    true,
                    [](ScriptedSession& s) {
                      s.answer_rows("xp_fileexist", {{"0", "0", "1"}});
                    },
                    "数据文件夹在数据库服务器上不存在：E:\\pos data",
                    {"E:\\pos data", "建立这个文件夹"}},
        RefusalCase{"DataFolderIsAFile",
                    false,
                    [](ScriptedSession& s) {
                      s.answer_rows("xp_fileexist", {{"1", "0", "1"}});
                    },
                    "数据文件夹在数据库服务器上是一个文件：E:\\pos data",
                    {"不是文件夹"}},
        RefusalCase{"ApplicationLoginOwnsOtherDatabases",
                    true,
                    [](ScriptedSession& s) {
                      s.answer_rows("suser_sid", {{"shop2"}, {"shop3"}});
                    },
                    "应用程序登录verava9还拥有其他数据库：shop2、shop3",
                    {"shop2、shop3", "sp_changedbowner", "旧数据库没有被改动"}},
        RefusalCase{"ApplicationLoginLoggedInElsewhere",
                    true,
                    [](ScriptedSession& s) {
                      s.answer("select_into", "sysprocesses.*<> \\?$", 0, "", "", 2);
                    },
                    "应用程序登录verava9正在被使用，连接数：2",
                    {"verava9", "2个连接", "旧数据库没有被改动"}},
        RefusalCase{"ApplicationLoginMissing",
                    true,
                    [](ScriptedSession& s) { s.answer("select_into", "syslogins", 0, "", "", 0); },
                    "应用程序登录在数据库服务器上不存在：verava9",
                    {"logid"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the server cannot answer a check, the installation goes on as it would have.
struct SkipCase {
  const char* name;
  const char* operation;
  const char* pattern;
  std::vector<long> numbers;
  std::string logged;
};

// Failure messages name the case, not its bytes.
void PrintTo(const SkipCase& c, std::ostream* out) { *out << c.name; }

class Skips : public ScriptedInstallChecks, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(Skips, AreLoggedAndTheInstallationGoesOn) {
  session->answer_error(GetParam().operation, GetParam().pattern, GetParam().numbers, "because");
  EXPECT_TRUE(install(false));
  auto lines = log_lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], GetParam().logged + "because");
  lines.erase(lines.begin() + 3);
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "开始安装系统数据库...", "正在连接数据库服务器...", "连接数据库成功",
                "检测旧数据库及相关信息...", "开始创建新数据库...", "连接数据库成功",
                "安装系统信息...", "创建系统用户信息...", "设置连锁模式", "安装新数据库成功！"}));
}

INSTANTIATE_TEST_SUITE_P(
    Checks, Skips,
    ::testing::Values(SkipCase{"TemplateTheServerCannotOpen",
                               "select_rows",
                               "^RESTORE FILELISTONLY",
                               {3201, 3013},
                               "服务器未能读取模板数据库文件，已跳过模板检查："},
                      SkipCase{"NoFileExistenceProcedure",
                               "select_rows",
                               "xp_fileexist",
                               {2812},
                               "服务器未能检查数据文件夹，已跳过数据文件夹检查："},
                      SkipCase{"NoServerProperty",
                               "select_into",
                               "IsIntegratedSecurityOnly",
                               {195},
                               "服务器未能回答身份验证方式，已跳过身份验证检查："}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptedInstallChecks, TheCopyIsLoggedBeforeTheDrop) {
  // A folder that exists, as the one the server has just written the copy into does.
  std::filesystem::create_directories(scratch.path() / "pos data");
  data_folder = (scratch.path() / "pos data").string();
  EXPECT_TRUE(install(true));
  auto lines = log_lines();
  auto drop = std::find(lines.begin(), lines.end(), "删除旧数据库及相关信息...");
  ASSERT_NE(drop, lines.end());
  ASSERT_GE(drop - lines.begin(), 2);
  const std::string copied = *(drop - 1);
  const std::string start = "旧数据库已备份到：" + data_folder + "\\";
  ASSERT_EQ(copied.rfind(start, 0), 0u) << copied;
  EXPECT_TRUE(
      std::regex_match(copied.substr(start.size()), std::regex("verava9_[0-9]{8}_[0-9]{6}\\.bak")))
      << copied;
  EXPECT_EQ(*(drop - 2), "检测旧数据库是否正在使用中...");
  // The line names the file the server wrote.
  const std::string path = copied.substr(std::string("旧数据库已备份到：").size());
  EXPECT_TRUE(sent("BACKUP DATABASE verava9 TO DISK = N'" + path + "' WITH COPY_ONLY, INIT"));
}

TEST_F(ScriptedInstallChecks, AFailedCopyStopsBeforeTheDropWithTheServersError) {
  const std::string error =
      "Cannot open backup device 'E:\\pos data\\verava9_x.bak'. Operating system error "
      "112(There is not enough space on the disk.). BACKUP DATABASE is terminating abnormally.";
  session->answer_error("execute_immediate", "^BACKUP DATABASE", {3201, 3013}, error);
  EXPECT_FALSE(install(true));
  expect_refused("备份旧数据库失败：" + error);
  EXPECT_NE(ui.messages()[0].text.find(error), std::string::npos);
  EXPECT_NE(ui.messages()[0].text.find("旧数据库没有被删除"), std::string::npos);
  for (const std::string& line : log_lines())
    EXPECT_EQ(line.rfind("旧数据库已备份到", 0), std::string::npos);
}

}  // namespace
