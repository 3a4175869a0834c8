#include "ui/main/sql_data_root.h"

#include <vector>

namespace ui {
namespace {

constexpr const char* kServerKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft SQL Server";
constexpr const char* kSqlInstancesKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\Instance Names\\SQL";
constexpr const char* kDefaultInstance = "MSSQLSERVER";

// The registry id ("MSSQL15.MSSQLSERVER") of the instance whose data folder to use.
std::optional<std::string> chosen_instance_id(rt::Registry& registry) {
  std::string id;
  if (registry.read(kSqlInstancesKey, kDefaultInstance, id)) return id;
  std::vector<std::string> names = registry.value_names(kSqlInstancesKey);
  std::erase(names, std::string());  // a default value names no instance
  if (names.size() != 1 || !registry.read(kSqlInstancesKey, names.front(), id)) return {};
  return id;
}

}  // namespace

std::optional<std::string> instance_data_root(rt::Registry& registry) {
  const std::optional<std::string> id = chosen_instance_id(registry);
  if (!id || id->empty()) return {};
  std::string root;
  if (!registry.read(std::string(kServerKey) + "\\" + *id + "\\Setup", "SQLDataRoot", root)) {
    return {};
  }
  return root;
}

}  // namespace ui
