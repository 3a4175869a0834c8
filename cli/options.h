// What the operator asked dbinstall for, from the command line and the configuration file.
// An absent entry keeps the default the installer window gives it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/connection_options.h"
#include "install/entries.h"

namespace cli {

using install::chain_mode_from_name;
using install::chain_mode_name;
using install::ChainMode;

struct Entries {
  std::optional<std::string> server;
  std::optional<std::string> data_folder;
  std::optional<std::string> template_file;
  std::optional<std::string> login;
  std::optional<ChainMode> chain_mode;
};

struct Options {
  Entries entries;
  std::optional<std::string> password_file;  // "-" for standard input
  std::optional<std::string> config_file;
  std::optional<std::string> sql_log;
  std::optional<bool> replace_existing;
  std::optional<bool> enable_mixed_mode;
  ConnectionSettings connection;  // over dbinstall.ini's [connection]
  bool dry_run = false;
  bool json = false;
  bool help = false;
  bool version = false;
};

}  // namespace cli
