// Checks that stop an installation which could not complete, before anything on the server
// is dropped or created. Each asks the server itself, since the server's machine, service
// account and settings decide what works; each refuses only on a clear answer and logs that
// it was skipped when the server could not answer, so that no installation that would have
// worked is refused.
#include <algorithm>
#include <cctype>
#include <cstdint>

#include "runtime/strings.h"
#include "ui/main/sql_text.h"
#include "ui/main/w_main.h"

namespace ui {

namespace {

// SQL Server: "The media family on device '...' is incorrectly formed."
constexpr long kNotABackup = 3241;

// The logical file names the restore moves (install step 15).
constexpr const char* kTemplateFiles[] = {"verava9_data", "verava9_log"};

constexpr const char* kNothingChanged = "服务器上没有做任何改动。";
constexpr const char* kOldDatabaseKept = "旧数据库没有被改动。";

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : "、") + name;
  return out;
}

bool has_number(const std::vector<long>& numbers, long number) {
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

}  // namespace

std::optional<WMain::Refusal> WMain::check_server() {
  if (auto refusal = check_template()) return refusal;
  if (auto refusal = check_data_folder()) return refusal;
  return check_sql_logins();
}

std::optional<WMain::Refusal> WMain::check_template() {
  rt::Session& sqlca = *globals_.sqlca;
  const std::string path = text("sle_sourcedb");
  rt::Session::Rows files;
  sqlca.select_rows("RESTORE FILELISTONLY FROM DISK = N'" + sql_quoted_content(path) + "'", {},
                    files);
  if (sqlca.result_code == -1 && has_number(sqlca.error_numbers, kNotABackup)) {
    return Refusal{"模板数据库文件“" + path + "”不是SQL Server数据库备份，不能用它安装。\r\n" +
                       "请选择正确的模板数据库文件，然后重新安装。" + kNothingChanged,
                   "模板数据库文件不是SQL Server数据库备份：" + path};
  }
  // The service may not be allowed to read where the template lies (the restore reads its
  // own copy at c:\qm.tmp), so a file it cannot open says nothing against the installation.
  if (sqlca.result_code != 0) {
    log("服务器未能读取模板数据库文件，已跳过模板检查：" + sqlca.error_text);
    return std::nullopt;
  }

  std::vector<std::string> present;  // the logical name is the first column
  for (const auto& row : files) {
    if (!row.empty()) present.push_back(row.front());
  }
  std::vector<std::string> missing;
  for (const char* wanted : kTemplateFiles) {
    if (std::none_of(present.begin(), present.end(), [&](const std::string& name) {
          return rt::equal_ignoring_ascii_case(name, wanted);
        })) {
      missing.emplace_back(wanted);
    }
  }
  if (missing.empty()) return std::nullopt;
  return Refusal{"模板数据库文件“" + path + "”中没有逻辑名为" + joined(missing) +
                     "的文件（它含有：" + joined(present) + "），不能用它安装。\r\n" +
                     "请选择正确的模板数据库文件，然后重新安装。" + kNothingChanged,
                 "模板数据库文件中缺少逻辑文件：" + joined(missing)};
}

std::optional<WMain::Refusal> WMain::check_data_folder() {
  rt::Session& sqlca = *globals_.sqlca;
  const std::string folder = text("sle_sqldbpath");
  rt::Session::Rows answer;
  sqlca.select_rows("exec master.dbo.xp_fileexist N'" + sql_quoted_content(folder) + "'", {},
                    answer);
  // One row: file exists, file is a directory, parent directory exists.
  if (sqlca.result_code != 0 || answer.front().size() < 2) {
    log("服务器未能检查数据文件夹，已跳过数据文件夹检查：" + sqlca.error_text);
    return std::nullopt;
  }
  const auto& row = answer.front();
  if (row[1] == "1") return std::nullopt;
  if (row[0] == "1") {
    return Refusal{"“" + folder + "”在数据库服务器上是一个文件，不是文件夹。\r\n" +
                       "请选择数据库服务器上的一个文件夹，然后重新安装。" + kNothingChanged,
                   "数据文件夹在数据库服务器上是一个文件：" + folder};
  }
  return Refusal{"数据文件夹“" + folder + "”在数据库服务器上不存在。\r\n" +
                     "请在数据库服务器上建立这个文件夹，或者选择一个已有的文件夹，然后重新安装。" +
                     kNothingChanged,
                 "数据文件夹在数据库服务器上不存在：" + folder};
}

std::optional<WMain::Refusal> WMain::check_sql_logins() {
  rt::Session& sqlca = *globals_.sqlca;
  std::int32_t windows_only = 0;
  sqlca.select_into("select convert(int, serverproperty('IsIntegratedSecurityOnly'))", {},
                    {&windows_only});
  if (sqlca.result_code != 0) {
    log("服务器未能回答身份验证方式，已跳过身份验证检查：" + sqlca.error_text);
    return std::nullopt;
  }
  if (windows_only != 1) return std::nullopt;
  return Refusal{"数据库服务器只允许Windows身份验证的登录，安装程序建立的SQL Server登录“" +
                     is_logid + "”将无法连接。\r\n" +
                     "请把服务器的身份验证方式改为“SQL Server和Windows身份验证模式”（混合模式），"
                     "重新启动SQL Server服务，然后重新安装。" +
                     kNothingChanged,
                 "数据库服务器只允许Windows身份验证，应用程序的SQL Server登录将无法连接。"};
}

// The old database is dropped first and its login next (install steps 8 and 9); a login the
// server will not drop would stop the installation with the old database already gone.
std::optional<WMain::Refusal> WMain::check_login_can_be_dropped() {
  rt::Session& sqlca = *globals_.sqlca;
  const std::string afterwards =
      "\r\n删除旧数据库以后将不能删除这个登录，安装会在旧数据库已经删除之后失败。";
  std::int32_t logins = 0;
  sqlca.select_into("select count(*) from master.dbo.syslogins where name = ?", {is_logid},
                    {&logins});
  if (sqlca.result_code != 0) {
    log("服务器未能回答应用程序登录的情况，已跳过登录检查：" + sqlca.error_text);
    return std::nullopt;
  }
  if (logins == 0) {
    return Refusal{"应用程序登录“" + is_logid + "”在数据库服务器上不存在。" + afterwards +
                       "请先在服务器上建立这个登录，或者在dbinstall.ini中写上正确的logid，"
                       "然后重新安装。" +
                       kOldDatabaseKept,
                   "应用程序登录在数据库服务器上不存在：" + is_logid};
  }

  // A real server refuses to drop a login that owns a database (error 15174).
  rt::Session::Rows owned;
  sqlca.select_rows(
      "select name from master.dbo.sysdatabases where sid = suser_sid(?) and name <> ? "
      "order by name",
      {is_logid, is_dbname}, owned);
  if (sqlca.result_code == -1) {
    log("服务器未能回答应用程序登录的情况，已跳过登录检查：" + sqlca.error_text);
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (const auto& row : owned) {
    if (!row.empty()) names.push_back(row.front());
  }
  if (!names.empty()) {
    return Refusal{"应用程序登录“" + is_logid + "”还是这些数据库的所有者：" + joined(names) + "。" +
                       afterwards +
                       "请先把这些数据库的所有者改为其他登录（例如用sp_changedbowner），"
                       "然后重新安装。" +
                       kOldDatabaseKept,
                   "应用程序登录" + is_logid + "还拥有其他数据库：" + joined(names)};
  }

  // Nor one that is logged in (error 15434). Its connections to the old database are the
  // in-use check's, after the check code; those to other databases would only show at the
  // drop.
  std::int32_t connections = 0;
  sqlca.select_into(
      "select count ( a.spid ) from master.dbo.sysprocesses a , master.dbo.sysdatabases b "
      "where a.dbid =b.dbid and a.loginame = ? and b.name <> ?",
      {is_logid, is_dbname}, {&connections});
  if (sqlca.result_code != 0) {
    log("服务器未能回答应用程序登录的情况，已跳过登录检查：" + sqlca.error_text);
    return std::nullopt;
  }
  if (connections == 0) return std::nullopt;
  return Refusal{"应用程序登录“" + is_logid + "”正在被其他程序使用（" +
                     std::to_string(connections) + "个连接，连接的不是旧数据库）。" + afterwards +
                     "请让使用这个登录的程序全部退出，然后重新安装。" + kOldDatabaseKept,
                 "应用程序登录" + is_logid + "正在被使用，连接数：" + std::to_string(connections)};
}

bool WMain::refuse(const Refusal& refusal) {
  set_status(refusal.reason);
  log(refusal.reason);
  globals_.sqlca->disconnect();
  services_.ui.set_pointer(rt::Pointer::Normal);
  services_.ui.show_message("警告", refusal.message);
  return false;
}

}  // namespace ui
