// One installation without an operator: the installer's own start-up and window, on the
// console backend, with the entries from the command line where given and the window's
// defaults elsewhere; the install button pressed once; the check-code dialog answered as
// --replace-existing says. Everything the procedure shows is printed as it happens and kept
// for the report.
#pragma once

#include <string>
#include <vector>

#include "cli/live_output.h"
#include "cli/observed_session.h"
#include "cli/options.h"
#include "cli/outcome.h"
#include "runtime/platform.h"
#include "runtime/registry.h"

namespace cli {

struct InstallRequest {
  Entries entries;
  std::string admin_password;
  bool replace_existing = false;
  bool dry_run = false;
  SessionWatch::StatementLog statement_log;  // may be empty
};

// The window's entries when the install button was pressed.
struct UsedEntries {
  std::string server, data_folder, template_file, login, chain_mode, database;
};

struct InstallRecord {
  bool started = false;  // the installer started and its install button was pressed
  std::string app_title;
  UsedEntries entries;
  Observations observations;
  std::vector<std::string> dry_run_actions;
};

// The installer talks to the server through its ODBC session.
InstallRecord run_unattended_install(const InstallRequest& request, rt::Platform& platform,
                                     rt::Registry& registry, LiveOutput& output);

}  // namespace cli
