// A run after a crash: the copies of the old database that earlier runs made, with no
// installation completed after them, may hold the store's only data. The operator learns
// where they are before anything else happens; the installer never deletes a copy.
#include "install/installation.h"

namespace install {

std::vector<OldDatabaseCopy> Installation::log_earlier_copies() {
  std::vector<OldDatabaseCopy> on_disk;
  for (const OldDatabaseCopy& copy :
       pending_copies(platform_, entries_.data_folder, entries_.database)) {
    if (platform_.file_exists(copy.path)) {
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

}  // namespace install
