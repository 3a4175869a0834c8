// The template's checks read the very file the restore will read, the copy at c:\qm.tmp, with
// the server's own RESTORE HEADERONLY, FILELISTONLY and VERIFYONLY: whether the server can
// open it, whether it is a whole backup of a release the server restores, and whether it holds
// the logical files the restore moves. Their sizes are kept for the room check.
#include <algorithm>
#include <charconv>

#include "install/installation.h"
#include "install/sql_text.h"
#include "install/texts.h"
#include "runtime/strings.h"

namespace install {

namespace {

// "Cannot open backup device" and its kin: the server's machine has no such file, or the
// service's account may not read it.
constexpr long kCannotOpen[] = {3201, 3206, 15105};
// "The media family ... is incorrectly formed": no backup, or one of a newer format.
constexpr long kNotABackup = 3241;
// The file is no whole backup the server restores: empty (3254), not a set it knows
// (3242, 3243), cut off (3203), made on a newer release (3169), damaged (3183, 3189).
constexpr long kWillNotRestore[] = {3254, 3242, 3243, 3203, 3169, 3183, 3189};

// The columns read, by their documented place (the same in every release from 2005 to 2022;
// later releases add columns at the end).
constexpr std::size_t kLogicalName = 0;
constexpr std::size_t kFileType = 2;  // "D" data, "L" log, "F" full-text, "S" file stream
constexpr std::size_t kFileSize = 4;  // bytes
constexpr std::size_t kSoftwareVersionMajor = 25;
constexpr std::size_t kSoftwareVersionMinor = 26;

// The logical file names the restore moves.
constexpr const char* kTemplateFiles[] = {"verava9_data", "verava9_log"};

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : "、") + name;
  return out;
}

template <std::size_t N>
bool any_of_numbers(const std::vector<long>& numbers, const long (&wanted)[N]) {
  return std::any_of(numbers.begin(), numbers.end(), [&](long number) {
    return std::find(std::begin(wanted), std::end(wanted), number) != std::end(wanted);
  });
}

bool has_number(const std::vector<long>& numbers, long number) {
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

}  // namespace

std::optional<Refusal> Installation::check_template() {
  const std::string& chosen = entries_.template_file;
  const std::string path = template_to_check();
  const std::string from = "FROM DISK = N'" + sql_quoted_content(path) + "'";
  const std::string nothing_changed(texts::kNothingChanged);
  std::optional<Refusal> refusal;
  // After each read: false to go on; true when the check ends here, refused or skipped.
  auto read_ended = [&]() -> bool {
    if (server_.result_code() != -1) return false;
    const std::vector<long>& numbers = server_.error_numbers();
    const std::string& error = server_.error_text();
    if (any_of_numbers(numbers, kCannotOpen)) {
      refusal =
          Refusal{RefusalKind::template_unreadable,
                  "数据库服务器不能打开模板数据库文件的副本“" + path + "”，服务器说：" + error +
                      "\r\n安装程序把模板数据库文件复制到这台机器的这个位置，由数据库服务器读取它。"
                      "如果数据库服务器在另一台机器上，请在数据库服务器所在的机器上运行安装程序；"
                      "否则请让SQL Server服务的账户能够读取这个文件，然后重新安装。" +
                      nothing_changed,
                  "数据库服务器不能打开模板数据库文件的副本：" + error};
    } else if (has_number(numbers, kNotABackup)) {
      refusal =
          Refusal{RefusalKind::not_a_backup,
                  "模板数据库文件“" + chosen + "”不能在这台数据库服务器上恢复，服务器说：" + error +
                      "\r\n它不是SQL Server数据库备份，或者是由更新版本的SQL Server"
                      "制作的。" +
                      std::string(texts::kChooseAnotherTemplate) + nothing_changed,
                  "模板数据库文件不是这台服务器能读取的SQL Server数据库备份：" + chosen};
    } else if (any_of_numbers(numbers, kWillNotRestore)) {
      refusal =
          Refusal{RefusalKind::template_will_not_restore,
                  "模板数据库文件“" + chosen + "”不能在这台数据库服务器上恢复，服务器说：" + error +
                      "\r\n" + std::string(texts::kChooseAnotherTemplate) + nothing_changed,
                  "模板数据库文件不能恢复：" + error};
    } else {
      log("服务器未能读取模板数据库文件，已跳过模板检查：" + error);
    }
    return true;
  };

  rt::Session::Rows header;
  server_.select_rows("RESTORE HEADERONLY " + from, {}, header);
  if (read_ended()) return refusal;
  if (auto newer = check_template_release(header)) return newer;

  rt::Session::Rows files;
  server_.select_rows("RESTORE FILELISTONLY " + from, {}, files);
  if (read_ended()) return refusal;
  if (auto missing = check_template_files(files)) return missing;

  server_.execute("RESTORE VERIFYONLY " + from + " WITH FILE = 1");
  if (read_ended()) return refusal;
  return std::nullopt;
}

std::optional<Refusal> Installation::check_template_release(const rt::Session::Rows& header) {
  // The restore takes the first set (FILE = 1).
  if (header.empty() || !facts_.release) return std::nullopt;
  const auto major = whole_number_in(header.front(), kSoftwareVersionMajor);
  const auto minor = whole_number_in(header.front(), kSoftwareVersionMinor);
  if (!major || !minor) return std::nullopt;
  const SqlServerRelease made_on{static_cast<int>(*major), static_cast<int>(*minor)};
  const SqlServerRelease& server = *facts_.release;
  if (!is_newer(made_on, server)) return std::nullopt;
  const std::string template_release = release_name(made_on);
  const std::string server_release = release_name(server);
  return Refusal{
      RefusalKind::template_newer_than_server,
      "模板数据库文件“" + entries_.template_file + "”是在" + template_release +
          "上制作的，而数据库服务器是" + server_release +
          "：SQL Server不能恢复更新版本制作的备份。\r\n请使用为" + server_release +
          "或更早版本制作的模板数据库文件，或者把数据库服务器升级到" + template_release +
          "或更新的版本，然后重新安装。" + std::string(texts::kNothingChanged),
      "模板数据库文件由" + template_release + "制作，比数据库服务器的" + server_release + "新"};
}

std::optional<Refusal> Installation::check_template_files(const rt::Session::Rows& files) {
  std::vector<std::string> present;  // the logical names
  template_ = TemplateFacts{};
  template_.sizes_known = !files.empty();
  for (const auto& row : files) {
    if (row.empty()) continue;
    present.push_back(row[kLogicalName]);
    const auto size = whole_number_in(row, kFileSize);
    if (!size || kFileType >= row.size()) {
      template_.sizes_known = false;
      continue;
    }
    (row[kFileType] == "L" ? template_.log_bytes : template_.data_bytes) += *size;
  }
  std::vector<std::string> missing;
  for (const char* wanted : kTemplateFiles) {
    if (std::none_of(present.begin(), present.end(), [&](const std::string& name) {
          return rt::equal_ignoring_ascii_case(name, wanted);
        })) {
      missing.emplace_back(wanted);
    }
  }
  if (missing.empty()) return std::nullopt;
  return Refusal{RefusalKind::template_files_missing,
                 "模板数据库文件“" + entries_.template_file + "”中没有逻辑名为" + joined(missing) +
                     "的文件（它含有：" + joined(present) + "），不能用它安装。\r\n" +
                     std::string(texts::kChooseAnotherTemplate) +
                     std::string(texts::kNothingChanged),
                 "模板数据库文件中缺少逻辑文件：" + joined(missing)};
}

}  // namespace install
