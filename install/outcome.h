// How an installation ended, and why a check refused it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace install {

enum class RefusalKind {
  not_a_backup,            // the template is no SQL Server backup
  template_files_missing,  // the template lacks the logical files the restore moves
  data_folder_is_file,
  data_folder_missing,
  windows_authentication_only,  // the application's SQL Server login could not connect
  mixed_mode_not_switched,      // the operator agreed, but the switch did not complete
  login_missing,                // the application's login to drop is not there
  login_owns_databases,
  login_in_use,
  backup_failed,  // the old database could not be copied before the drop
};

struct Refusal {
  RefusalKind kind;
  std::string message;  // the box: what is wrong and what to do
  std::string reason;   // the status line and the log
};

enum class Ending {
  installed,
  template_missing,    // the template file does not exist; nothing was sent
  connection_refused,  // the administrator's connection
  refused,             // a check before any change
  cancelled,           // the replacement of the old database was not confirmed
  in_use,              // the old database has connections of the application's login
  failed,              // a step on the server failed
};

struct Outcome {
  Ending ending = Ending::failed;
  std::optional<RefusalKind> refusal;
  std::string step;          // the status line when it stopped ("" before any)
  std::string server_error;  // the error it stopped on ("" for none)
  // The copy of the old database this run made before the drop.
  std::optional<std::string> backup;
  // After a failure once the old database may be gone: whether it was put back (none when
  // there was nothing to put back), and the copy it was put back from or that holds its data.
  std::optional<bool> put_back;
  std::optional<std::string> old_database_copy;
  // "KEY\VALUE-NAME" of each registry value that could not be written.
  std::vector<std::string> unwritten_registry_values;
};

}  // namespace install
