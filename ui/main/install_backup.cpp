// The copy of the old database, made just before it is dropped, so that an installation
// that fails later has not cost the store its data.
#include <ctime>

#include "ui/main/sql_text.h"
#include "ui/main/w_main.h"

namespace ui {

namespace {

// Local time as yyyymmdd_hhmmss: copies sort by the time they were made.
std::string timestamp() {
  const std::time_t now = std::time(nullptr);
  char text[32] = {};
  if (const std::tm* local = std::localtime(&now)) {
    std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", local);
  }
  return text;
}

}  // namespace

std::optional<WMain::Refusal> WMain::backup_old_database(std::string& backup_file) {
  rt::Session& sqlca = *globals_.sqlca;
  // Beside the new database's files, joined as their paths are (install step 13).
  const std::string path = text("sle_sqldbpath") + "\\" + is_dbname + "_" + timestamp() + ".bak";
  set_status("正在备份旧数据库...");
  // COPY_ONLY leaves the store's own backup chain as it was.
  sqlca.execute_immediate("BACKUP DATABASE " + sql_identifier(is_dbname) + " TO DISK = N'" +
                          sql_quoted_content(path) + "' WITH COPY_ONLY, INIT");
  if (sqlca.result_code != 0) {
    return Refusal{"备份旧数据库失败，安装已停止，旧数据库没有被删除。\r\n服务器的错误信息：" +
                       sqlca.error_text +
                       "\r\n请检查数据文件夹所在磁盘的剩余空间，以及SQL Server服务对这个文件夹"
                       "的写入权限，然后重新安装。",
                   "备份旧数据库失败：" + sqlca.error_text};
  }
  backup_file = path;
  log("旧数据库已备份到：" + backup_file);
  return std::nullopt;
}

}  // namespace ui
