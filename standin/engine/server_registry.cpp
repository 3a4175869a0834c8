#include "standin/engine/server_registry.h"

#include <cctype>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "standin/engine/release.h"
#include "standin/engine/server_files.h"
#include "standin/engine/text_util.h"
#include "standin/engine/values.h"

namespace standin::internal {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::size_t kMaxRegistryBytes = std::size_t{1} << 20;

fs::path registry_path(const fs::path& root) { return root / ".standin" / "registry.json"; }

std::string entry_key(std::string_view key, std::string_view name) {
  return to_lower_ascii(key) + "\\" + to_lower_ascii(name);
}

// The folder of an instance under "Microsoft SQL Server": MSSQL15.MSSQLSERVER. SQL Server 2005
// numbered its instances instead (MSSQL.1); the stand-in plays the first.
std::string instance_folder(Release release, std::string_view instance_name) {
  std::string instance = instance_name.empty() ? "MSSQLSERVER" : std::string(instance_name);
  for (char& c : instance) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const ReleaseInfo& info = release_info(release);
  if (info.major < 10) return "MSSQL.1";
  std::string version = "MSSQL" + std::to_string(info.major);
  if (info.minor != 0) version += "_" + std::to_string(info.minor);
  return version + "." + instance;
}

}  // namespace

ServerRegistry ServerRegistry::load(const fs::path& root) {
  ServerRegistry registry;
  std::error_code error;
  if (!fs::exists(registry_path(root), error)) return registry;
  int os_error = 0;
  auto text = read_file(registry_path(root), kMaxRegistryBytes, os_error);
  if (!text) throw std::runtime_error("The stand-in cannot read its registry.");
  try {
    json file = json::parse(*text);
    if (!file.is_object()) throw std::runtime_error("The stand-in's registry is damaged.");
    for (const auto& [key, entry] : file.items()) {
      const json& data = entry.at("data");
      Value value = data.is_number_integer() ? Value(data.get<std::int64_t>())
                                             : Value(data.get<std::string>());
      registry.values_[key] = {entry.at("type").get<std::string>(), std::move(value)};
    }
  } catch (const json::exception& problem) {
    throw std::runtime_error("The stand-in cannot read its registry: " +
                             std::string(problem.what()));
  }
  return registry;
}

std::string ServerRegistry::save(const fs::path& root) const {
  json file = json::object();
  for (const auto& [key, value] : values_) {
    json data = std::holds_alternative<std::int64_t>(value.data)
                    ? json(std::get<std::int64_t>(value.data))
                    : json(value_text(value.data));
    file[key] = {{"type", value.type}, {"data", std::move(data)}};
  }
  return write_file_atomically(registry_path(root), file.dump(1));
}

std::optional<RegistryValue> ServerRegistry::read(std::string_view key,
                                                  std::string_view name) const {
  auto found = values_.find(entry_key(key, name));
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void ServerRegistry::write(std::string_view key, std::string_view name, RegistryValue value) {
  values_[entry_key(key, name)] = std::move(value);
}

std::string instance_key(std::string_view root_key, std::string_view key, Release release,
                         std::string_view instance_name) {
  constexpr std::string_view kOldPlace = "software\\microsoft\\mssqlserver";
  std::string full = std::string(root_key) + "\\";
  std::string lower = to_lower_ascii(key);
  bool under_old_place = lower.starts_with(kOldPlace) &&
                         (lower.size() == kOldPlace.size() || lower[kOldPlace.size()] == '\\');
  if (!iequals(root_key, "HKEY_LOCAL_MACHINE") || !under_old_place) return full + std::string(key);
  return full + "SOFTWARE\\Microsoft\\Microsoft SQL Server\\" +
         instance_folder(release, instance_name) + std::string(key.substr(kOldPlace.size()));
}

bool starts_windows_authentication_only(const ServerRegistry& registry,
                                        const EngineOptions& options) {
  std::string key =
      instance_key("HKEY_LOCAL_MACHINE", "Software\\Microsoft\\MSSQLServer\\MSSQLServer",
                   options.release, options.instance_name);
  auto mode = registry.read(key, "LoginMode");
  if (!mode || !std::holds_alternative<std::int64_t>(mode->data))
    return options.windows_authentication_only;
  return std::get<std::int64_t>(mode->data) == 1;
}

}  // namespace standin::internal
