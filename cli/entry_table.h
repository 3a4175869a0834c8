// The text entries dbinstall takes, each described once: its option, its key in the
// configuration file's [dbinstall] section, its key in the JSON report, where the command line
// keeps it and which of the installation's entries it sets. A new text entry is one row here
// (and a line of the help page). The chain mode, which is a choice, has its own handling.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "install/entries.h"

namespace cli {

struct EntryRow {
  std::string_view option;      // "--server"
  std::string_view config_key;  // "server"
  std::string_view json_key;    // "server"
  std::optional<std::string> Entries::*given;
  std::string install::Entries::*used;
  // An empty value means something (the login: Windows authentication) rather than nothing.
  bool may_be_empty = false;
};

inline constexpr EntryRow kEntryRows[] = {
    {"--server", "server", "server", &Entries::server, &install::Entries::server},
    {"--data-folder", "data-folder", "data_folder", &Entries::data_folder,
     &install::Entries::data_folder},
    {"--template", "template", "template", &Entries::template_file,
     &install::Entries::template_file},
    {"--login", "login", "login", &Entries::login, &install::Entries::admin_login, true},
};

}  // namespace cli
