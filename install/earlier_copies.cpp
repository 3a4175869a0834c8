// A run after a crash: the copies of the old database that earlier runs made, with no
// installation completed after them, may hold the store's only data. The operator learns
// where they are before anything else happens; the installer never deletes a copy.
#include <cctype>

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

namespace install {

namespace {

// "yyyy-mm-dd hh:mm:ss", as the server's datetime text starts.
bool is_time_to_the_second(const std::string& text) {
  if (text.size() != 19) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char expected = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
    if (expected == '0' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != expected)
      return false;
  }
  return true;
}

}  // namespace

// The server sets a database's creation date when it creates or restores it: one made after
// the earliest copy an earlier run left is what that run (or one after it) made in place of
// the old database. Copies and the server's dates are both the machine's local time.
std::optional<bool> Installation::left_by_an_unfinished_run() {
  std::string created;
  if (server_.select_into("select crdate from master.dbo.sysdatabases where name = ?",
                          {entries_.database}, {&created}) != 0)
    return std::nullopt;
  const std::string since = created.substr(0, 19);
  if (!is_time_to_the_second(since)) return std::nullopt;
  const OldDatabaseCopy& earliest = old_.earlier.front();
  if (since < earliest.time) return false;
  log("数据库" + entries_.database + "建立于 " + since +
      "，在上次没有完成的安装备份旧数据库之后：它是没有完成的安装留下的，不是旧数据，不再备份"
      "。");
  log("旧数据库的数据在上次没有完成的安装所做的备份中：" + earliest.path);
  return true;
}

}  // namespace install
