// The part of the Windows registry the server keeps its settings in, as the extended
// procedures xp_instance_regread and xp_instance_regwrite see it. Kept in
// root/.standin/registry.json, so a value written survives a restart, as the registry does.
// The one value the stand-in acts on is LoginMode (1 Windows Authentication only, 2 mixed);
// other values are kept as they were written.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "standin/engine/engine.h"

namespace standin::internal {

struct RegistryValue {
  std::string type;  // "REG_DWORD" or "REG_SZ"
  Value data;        // an integer for REG_DWORD, a text for REG_SZ
};

class ServerRegistry {
 public:
  // Throws std::runtime_error when the file is there but cannot be read.
  static ServerRegistry load(const std::filesystem::path& root);
  // Returns an error text, empty on success.
  std::string save(const std::filesystem::path& root) const;

  // Keys are full paths, root key first ("HKEY_LOCAL_MACHINE\SOFTWARE\..."); letter case
  // does not matter, as in the registry.
  std::optional<RegistryValue> read(std::string_view key, std::string_view name) const;
  void write(std::string_view key, std::string_view name, RegistryValue value);

 private:
  std::map<std::string, RegistryValue> values_;  // by lower-case "key\name"
};

// xp_instance_regread's mapping: a key under the default instance's old place,
// Software\Microsoft\MSSQLServer, is read from the instance's own key
// (SOFTWARE\Microsoft\Microsoft SQL Server\MSSQL15.MSSQLSERVER\...); other keys are as given.
std::string instance_key(std::string_view root_key, std::string_view key, Release release,
                         std::string_view instance_name);

// Whether the server starts in Windows Authentication mode: LoginMode as stored when
// xp_instance_regwrite has written it, else the mode the server was started with.
bool starts_windows_authentication_only(const ServerRegistry& registry,
                                        const EngineOptions& options);

}  // namespace standin::internal
