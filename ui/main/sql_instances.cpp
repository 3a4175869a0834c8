#include "ui/main/sql_instances.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "runtime/strings.h"

namespace ui {
namespace {

constexpr const char* kSqlInstancesKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\Instance Names\\SQL";
constexpr std::string_view kDefaultInstance = "MSSQLSERVER";
constexpr std::string_view kExpressInstance = "SQLEXPRESS";

// Instance names are ASCII and, like every registry name, match without regard to case.
bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::optional<SqlInstance> chosen_instance(rt::Registry& registry) {
  std::vector<std::string> names = registry.value_names(kSqlInstancesKey);
  std::erase(names, std::string());  // a default value names no instance
  // MSSQLSERVER, then SQLEXPRESS, then the others as listed; a value that is not text is
  // passed over.
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    auto rank = [](const std::string& n) {
      return same_name(n, kDefaultInstance) ? 0 : same_name(n, kExpressInstance) ? 1 : 2;
    };
    return rank(a) < rank(b);
  });
  for (const std::string& name : names) {
    std::string id;
    if (registry.read(kSqlInstancesKey, name, id) && !id.empty()) return SqlInstance{name, id};
  }
  return std::nullopt;
}

std::string default_server_name(const std::string& computer_name, rt::Registry& registry) {
  if (rt::trim_text(computer_name).empty()) return computer_name;
  const std::optional<SqlInstance> instance = chosen_instance(registry);
  if (!instance || same_name(instance->name, kDefaultInstance)) return computer_name;
  return computer_name + "\\" + instance->name;
}

}  // namespace ui
