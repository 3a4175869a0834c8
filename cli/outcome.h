// How an unattended installation ended, read from what the install procedure showed: its
// message boxes (with the status line at that moment), the check-code dialog, its log, the
// registry writes that failed and the session's errors.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/observed_session.h"

namespace cli {

struct ShownMessage {
  std::string title;
  std::string text;
  std::string status;  // the status line while the box was shown
};

struct Observations {
  std::vector<ShownMessage> messages;
  std::vector<std::string> log_lines;
  std::string status;  // the status line at the end
  bool check_code_cancelled = false;
  std::vector<std::string> failed_registry_writes;
  SessionFacts session;
};

struct Outcome {
  ExitCode code = ExitCode::unexpected;
  std::optional<std::string> failed_step;   // the status text when it stopped
  std::optional<std::string> server_error;  // the error the procedure reported
  std::optional<std::string> backup;        // the copy of the old database, when one was made
  // After a failure once the old database was gone: whether it was put back from its copy
  // (nullopt when there was nothing to put back), and that copy.
  std::optional<bool> restored_old_database;
  std::optional<std::string> old_database_copy;
  std::vector<std::string> warnings;
};

// `app_title`: the title of the installer's own message boxes ("KorvaneV10").
Outcome classify(const Observations& observations, const std::string& app_title);

}  // namespace cli
