// Room for the new database, before the old one is dropped: the template's data against the
// per-database cap of SQL Server Express, and everything the installation writes on the data
// folder's drive against what that drive has free. Sizes come from the server: the template's
// files as RESTORE FILELISTONLY lists them, the old database's from sys.master_files, the
// drives from xp_fixeddrives.
#include <algorithm>
#include <charconv>

#include "install/installation.h"
#include "install/texts.h"

namespace install {

namespace {

constexpr std::int32_t kExpress = 4;  // SERVERPROPERTY('EngineEdition')
constexpr std::int64_t kPagesPerMb = 128;
constexpr std::int64_t kBytesPerMb = 1024 * 1024;
constexpr std::int64_t kLeastFileMb = 12;  // what CREATE DATABASE always asked for

std::int64_t mb_rounded_up(std::int64_t bytes) { return (bytes + kBytesPerMb - 1) / kBytesPerMb; }

// The drive letter of a Windows path ("e:\\pos data" -> 'E'); ASCII only, as drive letters are.
std::optional<char> drive_letter(const std::string& path) {
  if (path.size() < 2 || path[1] != ':') return std::nullopt;
  const char letter = path[0];
  if (letter >= 'a' && letter <= 'z') return static_cast<char>(letter - 'a' + 'A');
  if (letter >= 'A' && letter <= 'Z') return letter;
  return std::nullopt;
}

// The old database's files as sys.master_files lists them (none when it does not exist).
struct OldFiles {
  std::int64_t data_mb = 0;      // what a copy holds at most
  std::int64_t on_drive_mb = 0;  // what its drop frees on the data folder's drive
};

}  // namespace

std::int64_t Installation::new_file_size_mb() const {
  return std::max(kLeastFileMb, facts_.model_mb);
}

std::optional<Refusal> Installation::check_room() {
  const std::string nothing_changed(texts::kNothingChanged);
  // CREATE DATABASE fails when its primary file is smaller than model's.
  std::int32_t model_pages = 0;
  if (server_.select_into(
          "select convert(int, size) from master.sys.master_files where database_id = 3 and "
          "file_id = 1",
          {}, {&model_pages}) == 0 &&
      model_pages > 0) {
    facts_.model_mb = (model_pages + kPagesPerMb - 1) / kPagesPerMb;
  } else {
    log("服务器未能回答model数据库的大小，新数据库按12 MB建立：" + server_.error_text());
  }

  if (!template_.sizes_known) {
    log("没有模板数据库文件的大小，已跳过空间检查。");
    return std::nullopt;
  }
  const std::int64_t data_mb = mb_rounded_up(template_.data_bytes);
  if (facts_.engine_edition == kExpress && facts_.release) {
    // Only data files count towards Express's cap, as the server counts them.
    const std::int64_t cap_mb = express_database_cap_mb(*facts_.release);
    const std::string edition = release_name(*facts_.release) + " Express";
    if (data_mb > cap_mb) {
      return Refusal{RefusalKind::template_over_edition_cap,
                     "模板数据库的数据文件有" + std::to_string(data_mb) +
                         " MB，超过了数据库服务器（" + edition + "）每个数据库" +
                         std::to_string(cap_mb) + " MB的上限，恢复会失败。\r\n" +
                         "请把数据库服务器换成不限制数据库大小的版本（例如Standard版），"
                         "或者使用较小的模板数据库文件，然后重新安装。" +
                         nothing_changed,
                     "模板数据库的数据文件" + std::to_string(data_mb) + " MB超过了" + edition +
                         "每个数据库" + std::to_string(cap_mb) + " MB的上限"};
    }
  }

  const std::string& folder = entries_.data_folder;
  const std::optional<char> drive = drive_letter(folder);
  if (!drive) {
    log("数据文件夹不在带盘符的磁盘上，已跳过磁盘空间检查：" + folder);
    return std::nullopt;
  }
  rt::Session::Rows drives;
  if (server_.select_rows("exec master.dbo.xp_fixeddrives", {}, drives) == -1) {
    log("服务器未能回答磁盘的可用空间，已跳过磁盘空间检查：" + server_.error_text());
    return std::nullopt;
  }
  std::optional<std::int64_t> free_mb;
  for (const auto& row : drives) {
    if (!row.empty() && drive_letter(row.front() + ":") == drive) free_mb = whole_number_in(row, 1);
  }
  const std::string drive_name = std::string(1, *drive) + "盘";
  if (!free_mb) {
    log("服务器没有列出" + drive_name + "的可用空间，已跳过磁盘空间检查。");
    return std::nullopt;
  }

  rt::Session::Rows old_rows;
  if (server_.select_rows("select convert(int, type), physical_name, convert(int, size) from "
                          "master.sys.master_files where database_id = db_id(?)",
                          {entries_.database}, old_rows) == -1) {
    log("服务器未能回答旧数据库文件的大小，已跳过磁盘空间检查：" + server_.error_text());
    return std::nullopt;
  }
  OldFiles old;
  for (const auto& row : old_rows) {
    const auto type = whole_number_in(row, 0);
    const auto pages = whole_number_in(row, 2);
    if (!type || !pages) continue;
    if (*type != 1) old.data_mb += (*pages + kPagesPerMb - 1) / kPagesPerMb;
    if (drive_letter(row[1]) == drive) old.on_drive_mb += *pages / kPagesPerMb;
  }
  const std::int64_t copy_mb = entries_.backup_old ? old.data_mb : 0;
  const std::int64_t files_mb =
      std::max(data_mb + mb_rounded_up(template_.log_bytes), 2 * new_file_size_mb());
  const std::int64_t needed_mb = std::max(copy_mb, copy_mb + files_mb - old.on_drive_mb);
  if (needed_mb <= *free_mb) return std::nullopt;

  std::string figures = "新数据库的文件" + std::to_string(files_mb) + " MB";
  if (copy_mb > 0) figures += "，旧数据库的备份最多" + std::to_string(copy_mb) + " MB";
  if (old.on_drive_mb > 0)
    figures += "，删除旧数据库腾出" + std::to_string(old.on_drive_mb) + " MB";
  return Refusal{RefusalKind::not_enough_disk_space,
                 "数据文件夹“" + folder + "”所在的" + drive_name + "只有" +
                     std::to_string(*free_mb) + " MB可用空间，安装需要" +
                     std::to_string(needed_mb) + " MB（" + figures + "）。\r\n" + "请在" +
                     drive_name + "腾出空间，或者选择其他磁盘上的数据文件夹，然后重新安装。" +
                     nothing_changed,
                 drive_name + "空间不足：可用" + std::to_string(*free_mb) + " MB，需要" +
                     std::to_string(needed_mb) + " MB"};
}

}  // namespace install
