// The --json report: one object on standard output when dbinstall ends.
//   outcome, exit_code, dry_run, duration_seconds,
//   server, database, login, data_folder, template, chain_mode  (the entries used),
//   failed_step, server_error, backup (null when not applicable),
//   restored_old_database (true, false, or null when there was nothing to put back),
//   old_database_copy (the copy it was put back from, or that holds its data), warnings, error,
//   messages [{title, text}], log [lines], dry_run_actions [lines, dry run only]
#pragma once

#include <string>

#include "cli/outcome.h"
#include "cli/unattended_install.h"

namespace cli {

struct ReportInput {
  const Outcome& outcome;
  const InstallRecord* record = nullptr;  // none when dbinstall stopped before installing
  bool dry_run = false;
  double seconds = 0;
  std::string error;  // dbinstall's own error, if any
};

std::string json_report(const ReportInput& input);

}  // namespace cli
