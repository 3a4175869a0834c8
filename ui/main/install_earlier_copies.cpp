// A run after a crash: the copies of the old database that earlier runs made, with no
// installation completed after them, may hold the store's only data. The operator learns
// where they are before anything else happens; the installer never deletes a copy.
#include "ui/main/w_main.h"

namespace ui {

std::vector<OldDatabaseCopy> WMain::log_earlier_copies() {
  rt::Platform& platform = services_.platform;
  std::vector<OldDatabaseCopy> on_disk;
  for (const OldDatabaseCopy& copy : pending_copies(platform, text("sle_sqldbpath"), is_dbname)) {
    if (platform.file_exists(copy.path)) {
      log("上次没有完成的安装留下了旧数据库的备份：" + copy.path + "（备份时间 " + copy.time +
          "）");
      on_disk.push_back(copy);
    } else {
      log("上次没有完成的安装所做的旧数据库备份已经不在原处：" + copy.path + "（备份时间 " +
          copy.time + "）");
    }
  }
  return on_disk;
}

}  // namespace ui
