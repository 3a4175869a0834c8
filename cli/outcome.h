// How an unattended installation ended, as dbinstall reports it: its exit status and the
// report's fields, from the installation's own outcome.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "install/outcome.h"

namespace cli {

struct Outcome {
  ExitCode code = ExitCode::unexpected;
  std::optional<std::string> failed_step;   // the status text when it stopped
  std::optional<std::string> server_error;  // the error the installation stopped on
  std::optional<std::string> backup;        // the copy of the old database, when one was made
  // After a failure once the old database was gone: whether it was put back from its copy
  // (nullopt when there was nothing to put back), and that copy.
  std::optional<bool> restored_old_database;
  std::optional<std::string> old_database_copy;
  std::vector<std::string> warnings;
};

Outcome report_outcome(const install::Outcome& ended);

}  // namespace cli
