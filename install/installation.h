// One installation: checks, a copy of an older database and its removal, the logins, the new
// database restored from the template, the chain mode, the client alias; after a failure
// once the old database may be gone, the old database put back from its copy. The window and
// dbinstall both run it; what it shows goes to their Events, the check code to their Operator.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "install/dry_run_platform.h"
#include "install/entries.h"
#include "install/events.h"
#include "install/old_database_copies.h"
#include "install/outcome.h"
#include "install/server.h"
#include "runtime/platform.h"
#include "runtime/registry.h"
#include "runtime/session.h"

namespace install {

class Installation {
 public:
  Installation(Entries entries, rt::Session& session, rt::Platform& platform,
               rt::Registry& registry, Events& events, Operator& person);

  Outcome run();

  // A check before anything on the server changes: a refusal, or none to go on.
  using Check = std::optional<Refusal> (Installation::*)();
  // The checks after the administrator's connection, in the order they run
  // (install_checks.cpp).
  static const std::vector<Check>& checks_before_the_drop();

 private:
  // The old database through one installation: what a late failure needs in order to put it
  // back.
  struct OldDatabase {
    bool found = false;     // the existence query found a database of the name
    bool changing = false;  // from the drop (or, without one, the new logins) on, it may be gone
    bool dropped = false;   // the drop succeeded
    // What this run found holds no data of its own (no database, or one left in the middle
    // of a restore): the store's data, if any, is in the newest copy an earlier run left.
    bool nothing_to_keep = false;
    std::optional<OldDatabaseCopy> copy;   // made by this run just before the drop
    std::vector<OldDatabaseCopy> earlier;  // left by earlier runs that did not complete
  };

  // The procedure from the first check to the success box (installation.cpp).
  Outcome procedure();
  void announce(std::string_view text);  // the status line, then the same text as a log line
  void set_status(std::string_view text);
  void log(std::string_view text);
  // The server's version and edition, for a front-end that asks (one read-only query).
  void read_server_details();
  // The copies of old databases in the data folder, for the same front-end.
  void report_old_database_copies();
  // Connects to master, showing the boxes of a refused connection, logging success.
  bool connect_showing_refusal(const std::string& login);
  Outcome ended(Ending ending);
  // Ends the procedure for a refusal; nothing has changed on the server.
  Outcome refuse(const Refusal& refusal);
  // The one failure exit of every server-side failure; `error` is the reason shown.
  Outcome fail_with(const std::string& error);

  // The checks (install_checks.cpp); each refuses only on a clear answer from the server and
  // logs when it could not check.
  std::optional<Refusal> check_template();
  std::optional<Refusal> check_data_folder();
  // The server takes SQL logins, or is switched to mixed mode with the operator's yes
  // (authentication_mode.cpp).
  std::optional<Refusal> check_sql_logins();
  std::optional<Refusal> check_login_can_be_dropped();  // over an existing database

  // authentication_mode.cpp: whether the server started in Windows Authentication mode
  // (none when it could not say), and its switch to mixed mode.
  std::optional<bool> windows_authentication_only();
  std::optional<Refusal> switch_to_mixed_mode();
  bool reconnect_after_restart();
  // The administrator's connection was refused: the driver's reason and its usual causes on the
  // status line and in the log (connection_failure.cpp).
  void report_refused_connection();

  // Logs the copies earlier runs left with no installation completed after them, and returns
  // those still on the disk (earlier_copies.cpp).
  std::vector<OldDatabaseCopy> log_earlier_copies();
  // Copies the old database beside the new database's files before the drop
  // (old_database_backup.cpp).
  std::optional<Refusal> backup_old_database();
  bool left_in_the_middle_of_a_restore(const std::string& error);
  // After a failure once the old database may be gone: restores it from its copy and tells
  // the operator in one message whether it is back (put_back.cpp).
  void put_back_old_database();
  // Sends a statement showing the server's percentages (restore_progress.cpp).
  long execute_showing_progress(const std::string& sql);
  // The template to the fixed path the server restores from (template_copy.cpp).
  bool copy_template(const std::string& to);
  void remove_file(const std::string& path);

  Entries entries_;
  DryRunPlatform dry_platform_;
  rt::Platform& platform_;  // the real one, or in a dry run dry_platform_
  rt::Registry& registry_;
  Events& events_;
  Operator& operator_;
  Server server_;
  std::string status_;
  OldDatabase old_;
  Outcome outcome_;
};

}  // namespace install
