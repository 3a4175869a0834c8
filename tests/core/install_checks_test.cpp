// The checks before anything on the server changes, and the copy of the old database made
// before it is dropped, on a scripted server: what each answer makes the installer do.
#include <algorithm>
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
    if (place_data_folder) platform.place_folder(data_folder, scratch.path() / "server data");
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
      if (!administrator.empty()) ui.type(w, "sle_sa", administrator);
      result = w.wf_installdb();
    });
    return result;
  }
  std::string administrator;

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
    // Nor is the template's copy left behind.
    EXPECT_FALSE(std::filesystem::exists(drive_c("qm.tmp")));
  }

  // The files of the server's data folder ("server data" stands for it).
  std::vector<std::string> data_files() const {
    std::vector<std::string> names;
    if (!std::filesystem::exists(scratch.path() / "server data")) return names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path() / "server data"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  bool dialog_shown = false;
  bool place_data_folder = true;
};

struct RefusalCase {
  const char* name;
  bool over_existing;
  std::function<void(ScriptedSession&)> server;
  std::string reason;
  std::vector<std::string> told;   // what the box names
  std::string administrator = {};  // typed into the field, when not the default
};

// A server of that release and edition (SERVERPROPERTY's ProductVersion and EngineEdition).
void plays(ScriptedSession& s, const char* version, long edition) {
  s.answer("select_into", "ProductVersion", 0, "", version, edition);
}
// A template whose first set a server of that release made.
void template_made_by(ScriptedSession& s, int major, int minor) {
  s.answer_rows("^RESTORE HEADERONLY", {ScriptedSession::backup_header(major, minor)});
}
// A template whose data and log files are that large.
void template_of(ScriptedSession& s, long data_mb, long log_mb) {
  auto bytes = [](long mb) { return std::to_string(static_cast<long long>(mb) << 20); };
  s.answer_rows("^RESTORE FILELISTONLY", {{"verava9_data", "d.mdf", "D", "PRIMARY", bytes(data_mb)},
                                          {"verava9_log", "l.ldf", "L", "", bytes(log_mb)}});
}
// The old database's files in E:\pos data, 8 MB each.
void old_database_on_e(ScriptedSession& s) {
  s.answer_rows("master_files where database_id = db_id",
                {{"0", "E:\\pos data\\verava9_Data.MDF", "1024"},
                 {"1", "E:\\pos data\\verava9_Log.LDF", "1024"}});
}
void drive_e_free(ScriptedSession& s, const char* mb) {
  s.answer_rows("xp_fixeddrives", {{"C", "512000"}, {"E", mb}});
}

// Failure messages name the case, not its bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class Refusals : public ScriptedInstallChecks, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, StopBeforeAnythingChanges) {
  GetParam().server(*session);
  administrator = GetParam().administrator;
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
        RefusalCase{"SqlServer2000",
                    true,
                    [](ScriptedSession& s) { plays(s, "8.00.2039", 4); },
                    "数据库服务器的版本太旧，不受支持：SQL Server 2000（8.00.2039）",
                    {"SQL Server 2005 SP4到SQL Server 2022"}},
        RefusalCase{"AdministratorNotSysadmin",
                    true,
                    [](ScriptedSession& s) {
                      s.answer("select_into", "is_srvrolemember\\('sysadmin'\\)\\)$", 0, "", "", 0);
                    },
                    "管理员登录不是sysadmin角色的成员：sa",
                    {"“sa”", "sysadmin"}},
        RefusalCase{"AdministratorIsTheApplicationLogin",
                    true,
                    [](ScriptedSession&) {},
                    "管理员登录就是应用程序登录：Verava9",
                    {"另一个sysadmin登录"},
                    "Verava9"},
        RefusalCase{"TemplateTheServerCannotOpen",
                    false,
                    [](ScriptedSession& s) {
                      s.answer_error("select_rows", "^RESTORE HEADERONLY", {3201, 3013},
                                     "Cannot open backup device 'c:\\qm.tmp'.");
                    },
                    "数据库服务器不能打开模板数据库文件的副本：Cannot open backup device "
                    "'c:\\qm.tmp'.",
                    {"c:\\qm.tmp", "另一台机器", "服务的账户"}},
        RefusalCase{
            "TemplateNotABackup",
            true,
            [](ScriptedSession& s) {
              s.answer_error("select_rows", "^RESTORE HEADERONLY", {3241, 3013}, kTemplateError);
            },
            "模板数据库文件不是这台服务器能读取的SQL Server数据库备份：TEMPLATE",
            {"TEMPLATE", kTemplateError, "更新版本", "请选择正确的模板数据库文件"}},
        RefusalCase{"TemplateCutOff",
                    false,
                    [](ScriptedSession& s) {
                      s.answer_error("select_rows", "^RESTORE FILELISTONLY", {3203, 3013},
                                     "Read on \"c:\\qm.tmp\" failed: 38(Reached the end of the "
                                     "file.)");
                    },
                    "模板数据库文件不能恢复：Read on \"c:\\qm.tmp\" failed: 38(Reached the end of "
                    "the file.)",
                    {"TEMPLATE", "38(Reached the end of the file.)"}},
        RefusalCase{"TemplateDamaged",
                    true,
                    [](ScriptedSession& s) {
                      s.answer_error("execute_immediate", "^RESTORE VERIFYONLY", {3189, 3013},
                                     "Damage to the backup set was detected.");
                    },
                    "模板数据库文件不能恢复：Damage to the backup set was detected.",
                    {"Damage to the backup set was detected."}},
        RefusalCase{"TemplateFrom2019On2016",
                    true,
                    [](ScriptedSession& s) {
                      plays(s, "13.0.5026.0", 2);
                      template_made_by(s, 15, 0);
                    },
                    "模板数据库文件由SQL Server 2019制作，比数据库服务器的SQL Server 2016新",
                    {"TEMPLATE", "SQL Server 2019", "SQL Server 2016"}},
        // The minor version tells 2008 R2 from 2008.
        RefusalCase{"TemplateFrom2008R2On2008",
                    false,
                    [](ScriptedSession& s) {
                      plays(s, "10.0.6000.29", 2);
                      template_made_by(s, 10, 50);
                    },
                    "模板数据库文件由SQL Server 2008 R2制作，比数据库服务器的SQL Server 2008新",
                    {"SQL Server 2008 R2"}},
        RefusalCase{"TemplatePastExpress2016sCap",
                    true,
                    [](ScriptedSession& s) {
                      plays(s, "13.0.5026.0", 4);
                      template_made_by(s, 13, 0);
                      template_of(s, 10241, 8);
                    },
                    "模板数据库的数据文件10241 MB超过了SQL Server 2016 Express每个数据库10240 "
                    "MB的上限",
                    {"10241 MB", "10240 MB"}},
        RefusalCase{"TemplatePastExpress2008sCap",
                    false,
                    [](ScriptedSession& s) {
                      plays(s, "10.0.6000.29", 4);
                      template_made_by(s, 10, 0);
                      template_of(s, 4097, 8);
                    },
                    "模板数据库的数据文件4097 MB超过了SQL Server 2008 Express每个数据库4096 "
                    "MB的上限",
                    {"4096 MB"}},
        // 24 MB: both files at 12 MB until the restore replaces them with the template's 16.
        RefusalCase{"NoRoomForTheNewDatabase",
                    false,
                    [](ScriptedSession& s) { drive_e_free(s, "23"); },
                    "E盘空间不足：可用23 MB，需要24 MB",
                    {"E:\\pos data", "23 MB", "24 MB"}},
        // The copy (8 MB of data at most) is made before the drop frees the old 16 MB.
        RefusalCase{"NoRoomForTheOldDatabasesCopy",
                    true,
                    [](ScriptedSession& s) {
                      drive_e_free(s, "7");
                      old_database_on_e(s);
                    },
                    "E盘空间不足：可用7 MB，需要16 MB",
                    {"旧数据库的备份最多8 MB", "删除旧数据库腾出16 MB"}},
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
                      s.answer("select_into", "sysprocesses.*<> \\? and a.spid <> @@SPID$", 0, "",
                               "", 2);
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
  std::string also_logged = {};  // by a later check that needed its answer
};

// Failure messages name the case, not its bytes.
void PrintTo(const SkipCase& c, std::ostream* out) { *out << c.name; }

class Skips : public ScriptedInstallChecks, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(Skips, AreLoggedAndTheInstallationGoesOn) {
  session->answer_error(GetParam().operation, GetParam().pattern, GetParam().numbers, "because");
  EXPECT_TRUE(install(false));
  auto lines = log_lines();
  auto skipped = std::find(lines.begin(), lines.end(), GetParam().logged + "because");
  ASSERT_NE(skipped, lines.end());
  lines.erase(skipped);
  if (!GetParam().also_logged.empty()) {
    auto also = std::find(lines.begin(), lines.end(), GetParam().also_logged);
    ASSERT_NE(also, lines.end());
    lines.erase(also);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "开始安装系统数据库...", "正在连接数据库服务器...", "连接数据库成功",
                       "正在复制模板数据库文件...", "检测旧数据库及相关信息...",
                       "开始创建新数据库...", "连接数据库成功", "安装系统信息...",
                       "创建系统用户信息...", "设置连锁模式", "安装新数据库成功！"}));
}

INSTANTIATE_TEST_SUITE_P(
    Checks, Skips,
    ::testing::Values(SkipCase{"NoProductVersion",
                               "select_into",
                               "ProductVersion",
                               {195},
                               "服务器未能回答它的版本，已跳过版本检查："},
                      SkipCase{"NoRoleMembership",
                               "select_into",
                               "is_srvrolemember\\('sysadmin'\\)\\)$",
                               {195},
                               "服务器未能回答管理员的角色，已跳过管理员检查："},
                      SkipCase{"TemplateListingRefusedOtherwise",
                               "select_rows",
                               "^RESTORE HEADERONLY",
                               {3110},
                               "服务器未能读取模板数据库文件，已跳过模板检查：",
                               "没有模板数据库文件的大小，已跳过空间检查。"},
                      SkipCase{"NoModelSize",
                               "select_into",
                               "database_id = 3",
                               {208},
                               "服务器未能回答model数据库的大小，新数据库按12 MB建立："},
                      SkipCase{"NoFixedDrivesProcedure",
                               "select_rows",
                               "xp_fixeddrives",
                               {2812},
                               "服务器未能回答磁盘的可用空间，已跳过磁盘空间检查："},
                      SkipCase{"NoFileSizes",
                               "select_rows",
                               "master_files where database_id = db_id",
                               {207},
                               "服务器未能回答旧数据库文件的大小，已跳过磁盘空间检查："},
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

// Answers close to a refusal that must still install: each check refuses only what could
// not complete.
struct PassCase {
  const char* name;
  std::function<void(ScriptedSession&)> server;
  const char* settings = "";  // dbinstall.ini
};

// Failure messages name the case, not its bytes.
void PrintTo(const PassCase& c, std::ostream* out) { *out << c.name; }

class Passes : public ScriptedInstallChecks, public ::testing::WithParamInterface<PassCase> {};

TEST_P(Passes, Install) {
  GetParam().server(*session);
  write_file("dbinstall.ini", GetParam().settings);
  EXPECT_TRUE(install(true));
  EXPECT_EQ(ui.messages().back().text, "安装新数据库成功！");
}

INSTANTIATE_TEST_SUITE_P(
    Checks, Passes,
    ::testing::Values(
        // The drop frees the old 16 MB: 7 free + 16 - 8 for the copy leave 15 for 24.
        PassCase{"RoomOnceTheOldDatabaseIsDropped",
                 [](ScriptedSession& s) {
                   drive_e_free(s, "16");
                   old_database_on_e(s);
                 }},
        PassCase{"NoCopyNeedsNoRoom",
                 [](ScriptedSession& s) {
                   drive_e_free(s, "8");
                   old_database_on_e(s);
                 },
                 "[database]\nbackupold=0\n"},
        // Only the data counts towards Express's cap.
        PassCase{"ExpressCapWithoutTheLog",
                 [](ScriptedSession& s) {
                   plays(s, "13.0.5026.0", 4);
                   template_made_by(s, 13, 0);
                   template_of(s, 10240, 5000);
                 }},
        PassCase{"StandardHasNoCap",
                 [](ScriptedSession& s) {
                   plays(s, "13.0.5026.0", 2);
                   template_made_by(s, 12, 0);
                   template_of(s, 20000, 8);
                 }},
        PassCase{"TemplateOfTheServersOwnRelease",
                 [](ScriptedSession& s) {
                   plays(s, "10.50.6000.34", 4);
                   template_made_by(s, 10, 50);
                 }},
        PassCase{"DataFolderOnADriveTheServerDoesNotList",
                 [](ScriptedSession& s) {
                   s.answer_rows("xp_fixeddrives", {{"C", "1"}});
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// The logins are made whatever the password policy; one that is there already is no failure,
// one the server refused or that is not sysadmin afterwards is the failure exit.
struct LoginCase {
  const char* name;
  std::function<void(ScriptedSession&)> server;
  std::string error;  // the failure exit's, "" when it installs
};

// Failure messages name the case, not its bytes.
void PrintTo(const LoginCase& c, std::ostream* out) { *out << c.name; }

class Logins : public ScriptedInstallChecks, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(Logins, AreThereAndSysadminOrTheInstallationFails) {
  GetParam().server(*session);
  const bool installed = install(false);
  EXPECT_EQ(installed, GetParam().error.empty());
  if (installed) return;
  EXPECT_EQ(w_main->text("st_info"), "开始创建新数据库...    安装失败:" + GetParam().error);
  EXPECT_EQ(ui.messages().back().text, "安装新数据库失败。");
  EXPECT_FALSE(sent("CREATE DATABASE"));
}

INSTANTIATE_TEST_SUITE_P(
    Checks, Logins,
    ::testing::Values(LoginCase{"ThatExistAlready",
                                [](ScriptedSession& s) {
                                  s.answer_error("execute_immediate", "^CREATE LOGIN", {15025},
                                                 "The server principal 'verava9' already exists.");
                                },
                                ""},
                      LoginCase{"RefusedByTheServer",
                                [](ScriptedSession& s) {
                                  s.answer_error(
                                      "execute_immediate", "^CREATE LOGIN", {15247},
                                      "User does not have permission to perform this action.");
                                },
                                "User does not have permission to perform this action."},
                      LoginCase{"NotSysadminAfterwards",
                                [](ScriptedSession& s) {
                                  s.answer("select_into", "is_srvrolemember\\('sysadmin', \\?\\)",
                                           0, "", "", 0);
                                },
                                "登录没有建立或者不是sysadmin角色的成员：verava9"}),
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
  // The file reserved for it, which the server may have begun to write, is gone.
  EXPECT_TRUE(data_files().empty()) << data_files().front();
}

// The copy's file cannot be made where the server writes it (the installer does not run on
// the server's machine, or may not write there): nothing is sent that changes anything.
TEST_F(ScriptedInstallChecks, ACopyWhoseFileCannotBeReservedStopsBeforeTheBackup) {
  place_data_folder = false;
  EXPECT_FALSE(install(true));
  ASSERT_FALSE(log_lines().empty());
  const std::string reason = log_lines().back();
  EXPECT_EQ(reason.rfind("不能建立旧数据库的备份文件：", 0), 0u) << reason;
  expect_refused(reason);
  EXPECT_FALSE(sent("BACKUP"));
  EXPECT_NE(ui.messages()[0].text.find("旧数据库没有被删除"), std::string::npos);
}

// Without the note, a run cut off after the drop would leave the old data where nobody looks:
// the installation stops before the drop, and the copy already made stays, named.
TEST_F(ScriptedInstallChecks, ANoteThatCannotBeWrittenStopsBeforeTheDropAndNamesTheCopy) {
  platform.refuse_writing = [](std::string_view path) { return path.ends_with(".pending"); };
  EXPECT_FALSE(install(true));
  expect_refused("不能在备份文件旁写下说明文件：Permission denied");
  const std::vector<std::string> files = data_files();
  ASSERT_EQ(files.size(), 1u);
  const std::string copy = data_folder + "\\" + files[0];
  EXPECT_TRUE(sent("BACKUP DATABASE verava9 TO DISK = N'" + copy + "' WITH COPY_ONLY, INIT"));
  const std::string& told = ui.messages()[0].text;
  for (const std::string& part : {std::string("旧数据库没有被删除"), "\r\n" + copy + "\r\n",
                                  std::string("Permission denied")})
    EXPECT_NE(told.find(part), std::string::npos) << told;
}

}  // namespace
