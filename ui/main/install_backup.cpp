// The copy of the old database, made just before it is dropped, so that an installation
// that fails later has not cost the store its data.
#include <ctime>

#include "ui/main/put_back_lines.h"
#include "ui/main/sql_text.h"
#include "ui/main/w_main.h"

namespace ui {

std::optional<WMain::Refusal> WMain::backup_old_database(OldDatabase& old) {
  rt::Session& sqlca = *globals_.sqlca;
  rt::Platform& platform = services_.platform;
  // Beside the new database's files, joined as their paths are (install step 13).
  const OldDatabaseCopy copy =
      new_copy(platform, text("sle_sqldbpath"), is_dbname, std::time(nullptr));
  set_status("正在备份旧数据库...");
  // COPY_ONLY leaves the store's own backup chain as it was.
  sqlca.execute_immediate("BACKUP DATABASE " + sql_identifier(is_dbname) + " TO DISK = N'" +
                          sql_quoted_content(copy.path) + "' WITH COPY_ONLY, INIT");
  if (sqlca.result_code != 0) {
    const std::string error = sqlca.error_text;
    if (left_in_the_middle_of_a_restore(old, error)) return std::nullopt;
    return Refusal{"备份旧数据库失败，安装已停止，旧数据库没有被删除。\r\n服务器的错误信息：" +
                       error +
                       "\r\n请检查数据文件夹所在磁盘的剩余空间，以及SQL Server服务对这个文件夹"
                       "的写入权限，然后重新安装。",
                   "备份旧数据库失败：" + error};
  }
  old.copy = copy;
  log(std::string(kOldDatabaseCopiedLine) + copy.path);
  // Written before the drop: whenever the old database is gone, a later run can name its copy.
  if (!mark_pending(platform, copy, is_dbname, text("sle_sqlserver"))) {
    log("不能在备份文件旁写下说明文件，安装如果中断，下次安装将不能提示这个备份：" +
        platform.last_error());
  }
  return std::nullopt;
}

// A restore cut off half way (an installation killed during it, a connection that broke)
// leaves the database "in the middle of a restore": the server cannot back it up, and it holds
// nothing to keep. The installation then goes on without a copy of its own; the operator has
// confirmed the replacement with the check code, and the log says what was there.
bool WMain::left_in_the_middle_of_a_restore(OldDatabase& old, const std::string& error) {
  rt::Session& sqlca = *globals_.sqlca;
  std::string state;
  sqlca.select_into("select convert(nvarchar(60), databasepropertyex(?, 'Status'))", {is_dbname},
                    {&state});
  if (sqlca.result_code != 0 || state != "RESTORING") return false;
  old.nothing_to_keep = true;
  log("旧数据库停在还原中，不能备份：" + error);
  if (old.earlier.empty()) {
    log("它是一次没有完成的还原留下的，其中没有可以保留的数据。");
  } else {
    log("它的数据在上次没有完成的安装所做的备份中：" + old.earlier.back().path);
  }
  return true;
}

}  // namespace ui
