#include "install/old_database_copies.h"

#include <algorithm>
#include <string_view>

#include "runtime/strings.h"

namespace install {

namespace {

constexpr std::string_view kCopyEnd = ".bak";
constexpr std::string_view kMarkerEnd = ".pending";
// "yyyymmdd_hhmmss" between the database's name and ".bak".
constexpr std::size_t kStampLength = 15;

// Local time as yyyymmdd_hhmmss: copies sort by the time they were made.
std::string stamp(std::time_t at) {
  char text[32] = {};
  if (const std::tm* local = std::localtime(&at))
    std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", local);
  return text;
}

bool is_stamp(std::string_view text) {
  if (text.size() != kStampLength || text[8] != '_') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 8 && !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// "yyyymmdd_hhmmss" as "yyyy-mm-dd hh:mm:ss".
std::string readable(std::string_view s) {
  return std::string(s.substr(0, 4)) + "-" + std::string(s.substr(4, 2)) + "-" +
         std::string(s.substr(6, 2)) + " " + std::string(s.substr(9, 2)) + ":" +
         std::string(s.substr(11, 2)) + ":" + std::string(s.substr(13, 2));
}

// File names on Windows match without regard to case.
bool starts_with_folded(std::string_view text, std::string_view start) {
  return text.size() >= start.size() &&
         rt::equal_ignoring_ascii_case(text.substr(0, start.size()), start);
}

bool ends_with_folded(std::string_view text, std::string_view end) {
  return text.size() >= end.size() &&
         rt::equal_ignoring_ascii_case(text.substr(text.size() - end.size()), end);
}

// Joined as the copy's path was (folder, "\", name), so the same copy has the same text.
std::string in_folder(const std::string& folder, std::string_view name) {
  return folder + "\\" + std::string(name);
}

}  // namespace

std::optional<OldDatabaseCopy> reserve_copy(rt::Platform& platform, const std::string& folder,
                                            const std::string& database, std::time_t now) {
  for (std::time_t at = now; at - now <= 3600; ++at) {
    const std::string s = stamp(at);
    const std::string path = in_folder(folder, database + "_" + s + std::string(kCopyEnd));
    if (platform.create_new_file(path)) return OldDatabaseCopy{path, readable(s)};
    // Taken: the next second's name. Any other failure would fail for every name.
    if (!platform.file_exists(path)) return std::nullopt;
  }
  return std::nullopt;
}

std::string pending_marker(const std::string& copy_path) {
  return copy_path + std::string(kMarkerEnd);
}

bool mark_pending(rt::Platform& platform, const OldDatabaseCopy& copy, const std::string& database,
                  const std::string& server) {
  const std::string content =
      "旁边的备份文件保存着数据库 " + database +
      " 安装前的旧数据，在它之后还没有一次安装完成。\r\n"
      "下一次安装完成时，安装程序删除这个说明文件；备份文件本身不会被删除。\r\n"
      "database=" +
      database + "\r\nserver=" + server + "\r\ncopy=" + copy.path + "\r\ntime=" + copy.time +
      "\r\n";
  return platform.write_file(pending_marker(copy.path), content);
}

void clear_pending(rt::Platform& platform, const std::string& copy_path) {
  const std::string marker = pending_marker(copy_path);
  if (platform.file_exists(marker)) platform.delete_file(marker);
}

std::vector<std::string> all_copies(rt::Platform& platform, const std::string& folder,
                                    const std::string& database) {
  const std::string start = database + "_";
  std::vector<std::string> paths;
  for (const std::string& name : platform.file_names(folder)) {
    if (name.size() != start.size() + kStampLength + kCopyEnd.size()) continue;
    if (!starts_with_folded(name, start) || !ends_with_folded(name, kCopyEnd)) continue;
    if (!is_stamp(std::string_view(name).substr(start.size(), kStampLength))) continue;
    paths.push_back(in_folder(folder, name));
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<OldDatabaseCopy> pending_copies(rt::Platform& platform, const std::string& folder,
                                            const std::string& database) {
  const std::string start = database + "_";
  const std::string end = std::string(kCopyEnd) + std::string(kMarkerEnd);
  std::vector<std::string> names;
  for (const std::string& name : platform.file_names(folder)) {
    if (name.size() != start.size() + kStampLength + end.size()) continue;
    if (!starts_with_folded(name, start) || !ends_with_folded(name, end)) continue;
    if (!is_stamp(std::string_view(name).substr(start.size(), kStampLength))) continue;
    names.push_back(name);
  }
  // By the time in the name, whatever the case of the database's name in each.
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    return a.substr(start.size()) < b.substr(start.size());
  });
  std::vector<OldDatabaseCopy> copies;
  for (const std::string& name : names) {
    const std::string copy_name = name.substr(0, name.size() - kMarkerEnd.size());
    copies.push_back({in_folder(folder, copy_name),
                      readable(std::string_view(name).substr(start.size(), kStampLength))});
  }
  return copies;
}

}  // namespace install
