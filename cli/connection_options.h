// How dbinstall's connection is encrypted: each setting described once, as its option, its
// configuration key and the settings file's [connection] key it overrides.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

struct ConnectionRow {
  std::string_view option;       // "--encrypt"
  std::string_view config_key;   // "encrypt", in --config's [dbinstall] section
  std::string_view setting_key;  // "encrypt", in dbinstall.ini's [connection] section
};

inline constexpr ConnectionRow kConnectionRows[] = {
    {"--encrypt", "encrypt", "encrypt"},
    {"--trust-server-certificate", "trust-server-certificate", "trustservercertificate"},
    {"--hostname-in-certificate", "hostname-in-certificate", "hostnameincertificate"},
};

// The settings given, by their [connection] key, in the order given.
using ConnectionSettings = std::vector<std::pair<std::string, std::string>>;

// "" when `value` reads for the setting, else why not (named by `name`).
std::string check_connection_setting(const ConnectionRow& row, std::string_view name,
                                     const std::string& value);

}  // namespace cli
