// The exit codes of dbinstall: one for each way an unattended installation can end, so that
// roll-out tools can tell them apart without reading the output. The table is the one the
// help text and the JSON report print.
#pragma once

#include <span>
#include <string_view>

namespace cli {

enum class ExitCode : int {
  success = 0,
  unexpected = 1,
  bad_arguments = 2,
  template_missing = 3,
  connection_refused = 4,
  database_exists = 5,
  database_in_use = 6,
  installation_failed = 7,
  registry_not_written = 8,
  refused_by_check = 9,
  not_elevated = 10,
  another_installation = 11,
};

struct ExitCodeInfo {
  ExitCode code;
  std::string_view outcome;  // the "outcome" of the JSON report
  std::string_view meaning;  // one line for the help text
};

std::span<const ExitCodeInfo> exit_code_table();
const ExitCodeInfo& exit_code_info(ExitCode code);

}  // namespace cli
