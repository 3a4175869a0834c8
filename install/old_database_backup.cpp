// The copy of the old database, made just before it is dropped, so that an installation
// that fails later has not cost the store its data.
#include <ctime>

#include "install/installation.h"
#include "install/sql_text.h"
#include "install/texts.h"

namespace install {

std::optional<Refusal> Installation::keep_the_old_data() {
  // After a run that did not complete, the database of the name may be what that run left.
  const std::optional<bool> left =
      old_.earlier.empty() ? std::optional<bool>(false) : left_by_an_unfinished_run();
  if (left == true) {
    old_.nothing_to_keep = true;
    return std::nullopt;
  }
  if (!entries_.backup_old) return std::nullopt;
  if (auto refusal = backup_old_database()) return refusal;
  // This copy holds what the earlier runs' copies held, and what changed since: from now on
  // it is where the old data is. Where the server could not tell, they stay named.
  if (old_.copy && left == false) {
    for (const OldDatabaseCopy& earlier : old_.earlier) clear_pending(platform_, earlier.path);
    old_.earlier.clear();
  }
  return std::nullopt;
}

std::optional<Refusal> Installation::backup_old_database() {
  // Beside the new database's files, joined as their paths are; the file is this run's alone
  // before the server writes it.
  const std::optional<OldDatabaseCopy> reserved =
      reserve_copy(platform_, entries_.data_folder, entries_.database, std::time(nullptr));
  if (!reserved) {
    const std::string error = platform_.last_error();
    return Refusal{RefusalKind::backup_failed,
                   "不能在数据文件夹中建立旧数据库的备份文件，安装已停止，旧数据库没有被删除。"
                   "\r\n" +
                       error +
                       "\r\n请检查安装程序对数据文件夹的写入权限，以及磁盘的剩余空间，然后重新安装"
                       "。",
                   "不能建立旧数据库的备份文件：" + error};
  }
  const OldDatabaseCopy& copy = *reserved;
  set_status(texts::kBackingUpOldDatabase);
  // COPY_ONLY leaves the store's own backup chain as it was; INIT writes over the empty file
  // reserved for it, and only that one.
  server_.execute("BACKUP DATABASE " + sql_identifier(entries_.database) + " TO DISK = N'" +
                  sql_quoted_content(copy.path) + "' WITH COPY_ONLY, INIT");
  if (server_.result_code() != 0) {
    const std::string error = server_.error_text();
    // What the server wrote of it is no copy.
    remove_file(copy.path);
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
  // Without it, a run cut off after the drop would leave the old data where nobody looks.
  if (!mark_pending(platform_, copy, entries_.database, entries_.server)) {
    const std::string error = platform_.last_error();
    return Refusal{
        RefusalKind::note_not_written,
        "不能在旧数据库的备份旁写下说明文件，安装已停止，旧数据库没有被删除。\r\n" + error +
            "\r\n安装如果在删除旧数据库之后中断，下次安装要靠这个说明文件找到旧数据。已经做好的"
            "备份保留在：\r\n" +
            copy.path + "\r\n请检查安装程序对数据文件夹的写入权限，然后重新安装。",
        "不能在备份文件旁写下说明文件：" + error};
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
    log("它的数据在上次没有完成的安装所做的备份中：" + old_.earlier.front().path);
  }
  return true;
}

}  // namespace install
