// Checks that stop an installation which could not complete, before anything on the server
// is dropped or created. Each asks the server itself, since the server's machine, service
// account and settings decide what works; each refuses only on a clear answer and logs that
// it was skipped when the server could not answer, so that no installation that would have
// worked is refused. A new check is a function here and a row in checks_before_the_drop().
#include <algorithm>
#include <cstdint>

#include "install/installation.h"
#include "install/sql_text.h"
#include "install/texts.h"
#include "runtime/strings.h"

namespace install {

namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : "、") + name;
  return out;
}

std::vector<std::string> first_column(const rt::Session::Rows& rows) {
  std::vector<std::string> values;
  for (const auto& row : rows) {
    if (!row.empty()) values.push_back(row.front());
  }
  return values;
}

}  // namespace

const std::vector<Installation::Check>& Installation::checks_before_the_drop() {
  static const std::vector<Check> checks = {
      &Installation::check_administrator, &Installation::check_template,
      &Installation::check_data_folder,   &Installation::check_room,
      &Installation::check_sql_logins,
  };
  return checks;
}

std::optional<Refusal> Installation::check_data_folder() {
  const std::string& folder = entries_.data_folder;
  const std::string nothing_changed(texts::kNothingChanged);
  rt::Session::Rows answer;
  server_.select_rows("exec master.dbo.xp_fileexist N'" + sql_quoted_content(folder) + "'", {},
                      answer);
  // One row: file exists, file is a directory, parent directory exists.
  if (server_.result_code() != 0 || answer.empty() || answer.front().size() < 2) {
    log("服务器未能检查数据文件夹，已跳过数据文件夹检查：" + server_.error_text());
    return std::nullopt;
  }
  const auto& row = answer.front();
  if (row[1] == "1") return std::nullopt;
  if (row[0] == "1") {
    return Refusal{RefusalKind::data_folder_is_file,
                   "“" + folder + "”在数据库服务器上是一个文件，不是文件夹。\r\n" +
                       "请选择数据库服务器上的一个文件夹，然后重新安装。" + nothing_changed,
                   "数据文件夹在数据库服务器上是一个文件：" + folder};
  }
  return Refusal{RefusalKind::data_folder_missing,
                 "数据文件夹“" + folder + "”在数据库服务器上不存在。\r\n" +
                     "请在数据库服务器上建立这个文件夹，或者选择一个已有的文件夹，然后重新安装。" +
                     nothing_changed,
                 "数据文件夹在数据库服务器上不存在：" + folder};
}

// The old database is dropped first and its login next; a login the server will not drop
// would stop the installation with the old database already gone.
std::optional<Refusal> Installation::check_login_can_be_dropped() {
  const std::string& login = entries_.app_login;
  const std::string afterwards =
      "\r\n删除旧数据库以后将不能删除这个登录，安装会在旧数据库已经删除之后失败。";
  const std::string kept(texts::kOldDatabaseKept);
  auto skipped = [&] {
    log("服务器未能回答应用程序登录的情况，已跳过登录检查：" + server_.error_text());
    return std::nullopt;
  };
  std::int32_t logins = 0;
  if (server_.select_into("select count(*) from master.dbo.syslogins where name = ?", {login},
                          {&logins}) != 0)
    return skipped();
  if (logins == 0) {
    return Refusal{RefusalKind::login_missing,
                   "应用程序登录“" + login + "”在数据库服务器上不存在。" + afterwards +
                       "请先在服务器上建立这个登录，或者在dbinstall.ini中写上正确的logid，"
                       "然后重新安装。" +
                       kept,
                   "应用程序登录在数据库服务器上不存在：" + login};
  }

  // A real server refuses to drop a login that owns a database (error 15174).
  rt::Session::Rows owned;
  if (server_.select_rows(
          "select name from master.dbo.sysdatabases where sid = suser_sid(?) and name <> ? "
          "order by name",
          {login, entries_.database}, owned) == -1)
    return skipped();
  const std::vector<std::string> names = first_column(owned);
  if (!names.empty()) {
    return Refusal{RefusalKind::login_owns_databases,
                   "应用程序登录“" + login + "”还是这些数据库的所有者：" + joined(names) + "。" +
                       afterwards +
                       "请先把这些数据库的所有者改为其他登录（例如用sp_changedbowner），"
                       "然后重新安装。" +
                       kept,
                   "应用程序登录" + login + "还拥有其他数据库：" + joined(names)};
  }

  // Nor one that is logged in (error 15434). Its connections to the old database are the
  // in-use check's, after the check code; those to other databases would only show at the
  // drop. The installer's own connection is the administrator's, never counted.
  std::int32_t connections = 0;
  if (server_.select_into(
          "select count ( a.spid ) from master.dbo.sysprocesses a , master.dbo.sysdatabases b "
          "where a.dbid =b.dbid and a.loginame = ? and b.name <> ? and a.spid <> @@SPID",
          {login, entries_.database}, {&connections}) != 0)
    return skipped();
  if (connections == 0) return std::nullopt;
  return Refusal{RefusalKind::login_in_use,
                 "应用程序登录“" + login + "”正在被其他程序使用（" + std::to_string(connections) +
                     "个连接，连接的不是旧数据库）。" + afterwards +
                     "请让使用这个登录的程序全部退出，然后重新安装。" + kept,
                 "应用程序登录" + login + "正在被使用，连接数：" + std::to_string(connections)};
}

}  // namespace install
