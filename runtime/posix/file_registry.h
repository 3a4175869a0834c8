// The registry on Linux, where there is none: a stand-in keeps HKEY_LOCAL_MACHINE in one text
// file in the format of a Windows registry export (.reg).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/registry.h"

namespace rt {

// The file-backed stand-in. The file is named by DBINSTALL_REGISTRY, else
// /var/lib/db_install_pos/registry.reg.
class FileRegistry : public Registry {
 public:
  explicit FileRegistry(std::filesystem::path file);
  static std::filesystem::path default_file();

  bool read(std::string_view key, std::string_view value_name, std::string& value) override;
  bool write(std::string_view key, std::string_view value_name, std::string_view value) override;
  std::vector<std::string> value_names(std::string_view key) override;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace rt
