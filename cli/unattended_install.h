// One installation without an operator: the window's defaults (the installer's own start-up
// on the console backend, the settings file, the registry), the entries from the command line
// over them, the replacement of an old database confirmed as --replace-existing says.
// Everything the installation shows is printed as it happens and kept for the report.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/connection_options.h"
#include "cli/live_output.h"
#include "cli/options.h"
#include "install/name_check.h"
#include "install/outcome.h"
#include "install/support_log.h"
#include "runtime/platform.h"
#include "runtime/registry.h"

namespace cli {

struct InstallRequest {
  Entries entries;
  std::string admin_password;
  bool replace_existing = false;
  // A server in Windows Authentication mode is switched to mixed mode and restarted.
  bool enable_mixed_mode = false;
  bool dry_run = false;
  ConnectionSettings connection;  // over dbinstall.ini's [connection]
  // Receives each operation on the server as sent (see install::Events::statement).
  std::function<void(std::string_view line)> statement_log;  // may be empty
};

struct ShownMessage {
  std::string title;
  std::string text;
};

struct InstallRecord {
  bool started = false;  // the installer started and the installation ran
  // A name the server would refuse: the installation did not run.
  std::optional<install::NameProblem> name_problem;
  install::Entries entries;  // those it ran with, without the password
  std::vector<ShownMessage> messages;
  std::vector<std::string> log_lines;
  std::vector<std::string> dry_run_actions;
  install::Outcome outcome;
};

// The installation talks to the server through the ODBC session.
InstallRecord run_unattended_install(const InstallRequest& request, rt::Platform& platform,
                                     rt::Registry& registry, LiveOutput& output,
                                     const std::optional<install::LogPlace>& support_log);

}  // namespace cli
