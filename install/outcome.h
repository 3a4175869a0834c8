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
  backup_failed,               // the old database could not be copied before the drop
  server_release_unsupported,  // SQL Server 2000 or older
  template_not_copied,         // the template could not be copied to where the server reads it
  template_unreadable,         // the server cannot open that copy
  template_will_not_restore,   // the server says the restore would fail
  template_newer_than_server,  // made on a newer SQL Server
  template_over_edition_cap,   // its data passes the edition's per-database cap
  not_enough_disk_space,       // the data folder's drive lacks room
  administrator_not_sysadmin,  // the administrator login is not sysadmin
  administrator_is_application_login,
  // The note beside the copy could not be written: a run cut off after the drop could not
  // name the copy.
  note_not_written,
  another_installation,  // another installer holds the database's installation lock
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
