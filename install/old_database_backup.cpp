// The copy of the old database, made just before it is dropped, so that an installation
// that fails later has not cost the store its data.
#include <ctime>

#include "install/installation.h"
#include "install/sql_text.h"
#include "install/texts.h"

namespace install {

std::optional<Refusal> Installation::backup_old_database() {
  // Beside the new database's files, joined as their paths are.
  const OldDatabaseCopy copy =
      new_copy(platform_, entries_.data_folder, entries_.database, std::time(nullptr));
  set_status(texts::kBackingUpOldDatabase);
  // COPY_ONLY leaves the store's own backup chain as it was.
  server_.execute("BACKUP DATABASE " + sql_identifier(entries_.database) + " TO DISK = N'" +
                  sql_quoted_content(copy.path) + "' WITH COPY_ONLY, INIT");
  if (server_.result_code() != 0) {
    const std::string error = server_.error_text();
    if (left_in_the_middle_of_a_restore(error)) return std::nullopt;
    return Refusal{RefusalKind::backup_failed,
                   "备份旧数据库失败，安装已停止，旧数据库没有被删除。\r\n服务器的错误信息：" +
                       error +
                       "\r\n请检查数据文件夹所在磁盘的剩余空间，以及SQL Server服务对这个文件夹"
                       "的写入权限，然后重新安装。",
                   "备份旧数据库失败：" + error};
  }
  old_.copy = copy;
  // A dry run's backup was only printed.
  if (!entries_.dry_run) {
    outcome_.backup = copy.path;
    log(std::string(texts::kOldDatabaseCopiedLine) + copy.path);
  }
  // Written before the drop: whenever the old database is gone, a later run can name its copy.
  if (!mark_pending(platform_, copy, entries_.database, entries_.server)) {
    log("不能在备份文件旁写下说明文件，安装如果中断，下次安装将不能提示这个备份：" +
        platform_.last_error());
  }
  return std::nullopt;
}

// A restore cut off half way (an installation killed during it, a connection that broke)
// leaves the database "in the middle of a restore": the server cannot back it up, and it holds
// nothing to keep. The installation then goes on without a copy of its own; the operator has
// confirmed the replacement, and the log says what was there.
bool Installation::left_in_the_middle_of_a_restore(const std::string& error) {
  std::string state;
  server_.select_into("select convert(nvarchar(60), databasepropertyex(?, 'Status'))",
                      {entries_.database}, {&state});
  if (server_.result_code() != 0 || state != "RESTORING") return false;
  old_.nothing_to_keep = true;
  log("旧数据库停在还原中，不能备份：" + error);
  if (old_.earlier.empty()) {
    log("它是一次没有完成的还原留下的，其中没有可以保留的数据。");
  } else {
    log("它的数据在上次没有完成的安装所做的备份中：" + old_.earlier.back().path);
  }
  return true;
}

}  // namespace install
