#include "cli/outcome.h"

namespace cli {
namespace {

std::optional<std::string> non_empty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

ExitCode exit_code_of(const install::Outcome& ended) {
  switch (ended.ending) {
    case install::Ending::installed:
      return ended.unwritten_registry_values.empty() ? ExitCode::success
                                                     : ExitCode::registry_not_written;
    case install::Ending::template_missing:
      return ExitCode::template_missing;
    case install::Ending::connection_refused:
      return ExitCode::connection_refused;
    case install::Ending::refused:
      // A second installer may try again once the first has ended: a status of its own.
      return ended.refusal == install::RefusalKind::another_installation
                 ? ExitCode::another_installation
                 : ExitCode::refused_by_check;
    case install::Ending::cancelled:
      return ExitCode::database_exists;
    case install::Ending::in_use:
      return ExitCode::database_in_use;
    case install::Ending::failed:
      return ExitCode::installation_failed;
  }
  return ExitCode::unexpected;
}

}  // namespace

Outcome report_outcome(const install::Outcome& ended) {
  Outcome outcome;
  outcome.code = exit_code_of(ended);
  outcome.backup = ended.backup;
  outcome.restored_old_database = ended.put_back;
  outcome.old_database_copy = ended.old_database_copy;
  for (const std::string& value : ended.unwritten_registry_values)
    outcome.warnings.push_back("the registry value " + value + " could not be written");
  if (ended.ending == install::Ending::installed) return outcome;
  outcome.failed_step = non_empty(ended.step);
  // A failed step names the server's error even when the server gave no text.
  outcome.server_error = ended.ending == install::Ending::failed ? std::optional(ended.server_error)
                                                                 : non_empty(ended.server_error);
  return outcome;
}

}  // namespace cli
