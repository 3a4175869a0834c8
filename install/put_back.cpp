// Putting the old database back after a late failure: the failure exit has shown its own
// texts, unchanged; then the copy made just before the drop is restored over the database's
// name (its files where the copy recorded them), the application login is made again as the
// installer always makes it (its password, sysadmin, the database as its default), and the
// operator learns in one message whether the old database is back. The copy is never deleted.
#include <cstdint>

#include "install/installation.h"
#include "install/sql_text.h"
#include "install/texts.h"

namespace install {

void Installation::put_back_old_database() {
  OldDatabase& old = old_;
  if (!old.changing) return;
  const std::string& database = entries_.database;
  const std::string& login = entries_.app_login;

  // An earlier run's copy only where nothing here held the store's data: with backupold=0 a
  // database that held it is gone, and an older copy is not what it held.
  const OldDatabaseCopy* copy = old.copy                                      ? &*old.copy
                                : old.nothing_to_keep && !old.earlier.empty() ? &old.earlier.front()
                                                                              : nullptr;
  if (copy == nullptr) {
    // The copy was turned off (backupold=0); a database that held nothing is no loss.
    if (old.dropped && !old.nothing_to_keep) {
      log(texts::kNoCopyLine);
      outcome_.put_back = false;
      outcome_.old_database_copy.reset();
      events_.message(texts::kWarningTitle,
                      "安装没有完成，旧数据库已经被删除，而且没有可以用来恢复它的备份"
                      "（dbinstall.ini中设置了backupold=0）。");
    }
    return;
  }
  const std::string logid_text = sql_quoted_content(login);

  // The installation's own connection may be gone, or be the application login's; a broken
  // connection tells nothing about the server, so this is a new one, without the connection's
  // message box: the operator gets one message about the put back.
  const bool connected = server_.connect(entries_.admin_login);

  // The path on a line of its own, where the operator can read and copy it whole.
  const std::string made = old.copy ? "安装前" : "上次没有完成的安装之前";
  const std::string when = "（备份时间 " + copy->time + "）";
  auto not_put_back = [&] {
    announce(std::string(texts::kNotPutBackLine) + copy->path);
    outcome_.put_back = false;
    outcome_.old_database_copy = copy->path;
  };

  if (old.found && !old.dropped) {
    // The drop failed. Unless the connection broke during it, the old database is still there,
    // and the failure's texts have said all there is to say.
    long still_there = -1;
    if (connected) {
      std::string name;
      still_there = server_.select_into("select name from master.dbo.sysdatabases where name = ?",
                                        {database}, {&name});
    }
    if (still_there == 0) {
      server_.disconnect();
      // This run's copy is not the only old data; an earlier run's still is.
      if (old.copy) clear_pending(platform_, old.copy->path);
      return;
    }
    if (still_there == -1) {
      // Nobody can tell whether the server finished the drop: restoring over a database that
      // may be intact is not for the installer to decide. The copy and its note stay.
      const std::string error = server_.error_text();
      log(error);
      server_.disconnect();
      not_put_back();
      events_.message(texts::kWarningTitle,
                      "安装没有完成，也不能确认旧数据库是否还在服务器上。\r\n服务器的错误信息：" +
                          error + "\r\n旧数据库" + made + "的数据保存在这个备份文件中" + when +
                          "，安装程序不会删除它：\r\n" + copy->path +
                          "\r\n请检查服务器上是否还有数据库" + database +
                          "；如果没有了，请排除故障后重新安装，或者请数据库管理员用RESTORE "
                          "DATABASE从这个文件恢复旧数据库。");
      return;
    }
    // Gone after all: put it back as after any late failure.
  }
  auto not_back = [&](std::string error) {  // a copy: disconnecting clears the session's text
    log(error);
    server_.disconnect();
    not_put_back();
    events_.message(texts::kWarningTitle,
                    "安装没有完成，旧数据库也没有能够恢复。\r\n服务器的错误信息：" + error +
                        "\r\n旧数据库" + made + "的数据保存在这个备份文件中" + when +
                        "，安装程序不会删除它：\r\n" + copy->path +
                        "\r\n请排除故障后重新安装，或者请数据库管理员用RESTORE "
                        "DATABASE从这个文件恢复旧数据库。");
  };

  announce(texts::kPuttingBack);
  if (!connected) return not_back(server_.error_text());

  // The login first: a restore cut off half way then still leaves a login that the next run
  // can drop.
  std::int32_t sysadmin = 0;
  std::string default_database;
  const long login_found =
      server_.select_into("select sysadmin, dbname from master.dbo.syslogins where name = ?",
                          {login}, {&sysadmin, &default_database});
  std::string login_problem;
  auto login_step = [&](const std::string& line, const std::string& sql) {
    if (!login_problem.empty()) return;
    log(line);
    if (server_.execute(sql) != 0) {
      login_problem = server_.error_text();
      log(login_problem);
    }
  };
  if (login_found == -1) {
    login_problem = server_.error_text();
    log(login_problem);
  }
  if (login_found == 100) {
    login_step("重新建立应用程序登录：" + login, sql_create_login(login, entries_.app_password));
  }
  if (login_found == 100 || (login_found == 0 && sysadmin != 1)) {
    login_step("把应用程序登录加入sysadmin角色：" + login,
               "dbo.sp_addsrvrolemember N'" + logid_text + "', sysadmin");
  }

  announce("正在从备份恢复旧数据库：" + copy->path);
  if (execute_showing_progress("RESTORE DATABASE " + sql_identifier(database) + " FROM DISK = N'" +
                               sql_quoted_content(copy->path) + "' WITH REPLACE, STATS = 10") !=
      0) {
    return not_back(server_.error_text());
  }
  // The old database is back: the copy no longer holds the only old data, nor, when it is an
  // earlier run's, do the later ones. At once, so that a run cut off in what follows does not
  // take the database for what an unfinished run left.
  clear_pending(platform_, copy->path);
  if (!old.copy)
    for (const OldDatabaseCopy& earlier : old.earlier) clear_pending(platform_, earlier.path);
  if (login_found == 100 || (login_found == 0 && default_database != database)) {
    login_step(
        "恢复应用程序登录的默认数据库：" + database,
        "exec dbo.sp_defaultdb N'" + logid_text + "', N'" + sql_quoted_content(database) + "'");
  }
  server_.disconnect();
  announce(std::string(texts::kPutBackLine) + copy->path);
  outcome_.put_back = true;
  outcome_.old_database_copy = copy->path;

  const std::string copy_lines =
      "恢复所用的备份文件" + when + "仍然保留在原处：\r\n" + copy->path + "\r\n";
  if (login_problem.empty()) {
    events_.message(texts::kWarningTitle, "安装没有完成，旧数据库已经恢复为" + made +
                                              "的样子，应用系统可以照常使用旧数据库。\r\n" +
                                              copy_lines + "排除故障后可以重新安装。");
  } else {
    events_.message(
        texts::kWarningTitle,
        "安装没有完成，旧数据库已经恢复为" + made + "的样子，但是应用程序登录“" + login +
            "”没有能够恢复，应用系统暂时不能连接旧数据库。\r\n服务器的错误信息：" + login_problem +
            "\r\n请数据库管理员重建这个登录（属于sysadmin角色，默认数据库为" + database +
            "），或者排除故障后重新安装。\r\n" + copy_lines);
  }
}

}  // namespace install
