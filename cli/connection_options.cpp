#include "cli/connection_options.h"

#include "runtime/odbc/encryption_settings.h"

namespace cli {

std::string check_connection_setting(const ConnectionRow& row, std::string_view name,
                                     const std::string& value) {
  rt::odbc::EncryptionSettings scratch;
  std::string problem = rt::odbc::apply_encryption_setting(scratch, row.setting_key, value);
  if (problem.empty()) return {};
  // The settings file's wording names its own key ("encrypt: ..."); the name typed here
  // takes its place.
  const std::size_t colon = problem.find(':');
  return std::string(name) + (colon == std::string::npos ? ": " + problem : problem.substr(colon));
}

}  // namespace cli
