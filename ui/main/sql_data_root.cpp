#include "ui/main/sql_data_root.h"

#include "ui/main/sql_instances.h"

namespace ui {
namespace {

constexpr const char* kServerKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft SQL Server";

}  // namespace

std::optional<std::string> instance_data_root(rt::Registry& registry) {
  const std::optional<SqlInstance> instance = chosen_instance(registry);
  if (!instance) return {};
  std::string root;
  if (!registry.read(std::string(kServerKey) + "\\" + instance->id + "\\Setup", "SQLDataRoot",
                     root)) {
    return {};
  }
  return root;
}

}  // namespace ui
