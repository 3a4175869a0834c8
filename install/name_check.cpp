#include "install/name_check.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "install/texts.h"
#include "runtime/strings.h"
#include "runtime/utf16.h"

namespace install {

namespace {

// sysname: 128 UTF-16 units. The database's data file takes its name with "_Data" added as
// its logical name, which is a sysname too.
constexpr std::size_t kLongestName = 128;
constexpr std::size_t kLongestDatabaseName = kLongestName - std::string_view("_Data").size();

constexpr std::array<std::string_view, 5> kSystemDatabases = {"master", "model", "msdb", "tempdb",
                                                              "mssqlsystemresource"};
// sp_addlogin and CREATE LOGIN refuse these; the fixed server roles share the logins' names.
constexpr std::array<std::string_view, 10> kReservedLogins = {
    "sa",         "public",       "sysadmin",  "securityadmin", "serveradmin",
    "setupadmin", "processadmin", "diskadmin", "dbcreator",     "bulkadmin"};

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\u3000'; }

bool has_control_character(std::u16string_view name) {
  return std::any_of(name.begin(), name.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; });
}

template <std::size_t N>
bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) {
  const std::string lower = rt::ascii_lowercase(std::string(name));
  return std::find(names.begin(), names.end(), lower) != names.end();
}

// The faults every name shares.
std::optional<NameFault> common_fault(std::u16string_view name, std::size_t longest) {
  if (name.empty()) return NameFault::empty;
  if (name.size() > longest) return NameFault::too_long;
  if (has_control_character(name)) return NameFault::control_character;
  if (is_blank(name.front()) || is_blank(name.back())) return NameFault::blank_at_an_end;
  return std::nullopt;
}

std::optional<NameFault> database_fault(const std::string& name) {
  const std::u16string utf16 = rt::utf8_to_utf16(name);
  if (auto fault = common_fault(utf16, kLongestDatabaseName)) return fault;
  if (name.find_first_of("\\/:*?\"<>|") != std::string::npos) return NameFault::not_in_a_file_name;
  if (is_one_of(name, kSystemDatabases)) return NameFault::reserved;
  return std::nullopt;
}

std::optional<NameFault> login_fault(const std::string& name) {
  const std::u16string utf16 = rt::utf8_to_utf16(name);
  if (auto fault = common_fault(utf16, kLongestName)) return fault;
  if (name.find('\\') != std::string::npos) return NameFault::backslash;
  if (is_one_of(name, kReservedLogins) || name.rfind("##", 0) == 0) return NameFault::reserved;
  return std::nullopt;
}

std::string_view entry_name(NamedEntry entry) {
  switch (entry) {
    case NamedEntry::database:
      return "数据库名称";
    case NamedEntry::application_login:
      return "应用程序登录名";
    case NamedEntry::administrator_login:
      return "管理员登录名";
  }
  return "名称";
}

std::string_view where_to_change(NamedEntry entry) {
  switch (entry) {
    case NamedEntry::database:
      return "请改正设置文件dbinstall.ini中[database]的databasename";
    case NamedEntry::application_login:
      return "请改正设置文件dbinstall.ini中[database]的logid";
    case NamedEntry::administrator_login:
      return "请改正登录名";
  }
  return "请改正";
}

std::string fault_text(const NameProblem& p) {
  switch (p.fault) {
    case NameFault::empty:
      return "是空的";
    case NameFault::too_long:
      return "太长：最多" + std::to_string(p.longest) + "个字符" +
             (p.entry == NamedEntry::database ? "（数据文件的逻辑名称在它后面加上“_Data”）" : "");
    case NameFault::blank_at_an_end:
      return "的开头或结尾有空格";
    case NameFault::control_character:
      return "含有换行符、制表符或其他控制字符";
    case NameFault::not_in_a_file_name:
      return "含有文件名中不能有的字符 \\ / : * ? \" < > |";
    case NameFault::backslash:
      return "含有反斜杠 \\，SQL Server登录名不能有";
    case NameFault::reserved:
      return p.entry == NamedEntry::database ? "是SQL Server系统数据库的名称"
                                             : "是SQL Server保留的登录名或角色名";
  }
  return "不能使用";
}

}  // namespace

std::optional<NameProblem> name_problem(const Entries& entries) {
  if (auto fault = database_fault(entries.database))
    return NameProblem{NamedEntry::database, *fault, entries.database, kLongestDatabaseName};
  if (auto fault = login_fault(entries.app_login))
    return NameProblem{NamedEntry::application_login, *fault, entries.app_login, kLongestName};
  // Empty is Windows authentication, a backslash a Windows login: only the length is the
  // installer's to refuse.
  if (rt::utf8_to_utf16(entries.admin_login).size() > kLongestName)
    return NameProblem{NamedEntry::administrator_login, NameFault::too_long, entries.admin_login,
                       kLongestName};
  return std::nullopt;
}

std::string name_problem_text(const NameProblem& p) {
  // A long name is not repeated (the box would be all name), nor one that would break its lines.
  const bool show_name = p.fault != NameFault::empty && p.fault != NameFault::too_long &&
                         p.fault != NameFault::control_character;
  return std::string(entry_name(p.entry)) + (show_name ? "“" + p.name + "”" : "") + fault_text(p) +
         "，SQL Server不接受这个名称。\r\n" + std::string(where_to_change(p.entry)) +
         "，然后重新安装。" + std::string(texts::kNothingChanged);
}

}  // namespace install
