// The configuration file of --config: section [dbinstall] with keys named as the options
// (server, data-folder, template, login, chain-mode, password-file, replace-existing,
// sql-log). Other sections are left alone, so the section can live in dbinstall.ini itself.
#pragma once

#include <string>

#include "cli/options.h"

namespace cli {

// Fills what the command line left unset in `options` from the file named by
// options.config_file. Returns an error text (one line) or "".
std::string apply_config_file(Options& options);

}  // namespace cli
