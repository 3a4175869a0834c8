// One installation: checks, a copy of an older database and its removal, the logins, the new
// database restored from the template, the chain mode, the client alias; after a failure
// once the old database may be gone, the old database put back from its copy. The window and
// dbinstall both run it; what it shows goes to their Events, the check code to their Operator.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "install/dry_run_platform.h"
#include "install/entries.h"
#include "install/events.h"
#include "install/installation_lock.h"
#include "install/old_database_copies.h"
#include "install/outcome.h"
#include "install/server.h"
#include "install/server_release.h"
#include "runtime/platform.h"
#include "runtime/registry.h"
#include "runtime/session.h"

namespace install {

// Where the template is copied for the server to read: a path on the server's machine.
inline constexpr const char* kTemporaryCopy = "c:\\qm.tmp";

class Installation {
 public:
  // `lock_session`: a second session, which holds the installation's lock (installation_lock.h).
  Installation(Entries entries, rt::Session& session, rt::Session& lock_session,
               rt::Platform& platform, rt::Registry& registry, Events& events, Operator& person);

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
    // What this run found holds no data of its own (no database, one left in the middle of a
    // restore, or one an unfinished run made): the store's data, if any, is in the earliest
    // copy an earlier run left.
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

  // What the checks learnt that later steps use.
  struct ServerFacts {
    std::optional<SqlServerRelease> release;  // from ProductVersion
    std::int32_t engine_edition = 0;          // 4: Express
    std::int64_t model_mb = 0;                // model's primary file, rounded up (0: unknown)
  };
  struct TemplateFacts {
    bool sizes_known = false;  // FILELISTONLY answered
    std::int64_t data_bytes = 0;
    std::int64_t log_bytes = 0;
  };

  // Right after the administrator's connection: the server's release, refusing SQL Server
  // 2000 and older (server_release_check.cpp).
  std::optional<Refusal> check_server_release();
  // The template to the path the restore reads, before any check reads it there
  // (template_copy.cpp).
  std::optional<Refusal> copy_template_for_the_checks();
  // The file the template checks read: the copy, or in a dry run (which makes no copy) the
  // template itself.
  std::string template_to_check() const;

  // The checks; each refuses only on a clear answer from the server and logs when it could
  // not check. The administrator's rights (administrator_check.cpp), the template's copy
  // (template_checks.cpp), the data folder (install_checks.cpp), the room for the new
  // database (room_check.cpp).
  std::optional<Refusal> check_administrator();
  std::optional<Refusal> check_template();
  std::optional<Refusal> check_template_release(const rt::Session::Rows& header);
  std::optional<Refusal> check_template_files(const rt::Session::Rows& files);
  std::optional<Refusal> check_data_folder();
  std::optional<Refusal> check_room();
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
  // Whether the database of the name is what a run that did not complete left in place of the
  // old one (earlier_copies.cpp); none when the server does not say.
  std::optional<bool> left_by_an_unfinished_run();
  // Before the drop: the old data kept in a copy, unless what is there is not the old data
  // (old_database_backup.cpp).
  std::optional<Refusal> keep_the_old_data();
  // Copies the old database beside the new database's files, with the note beside the copy.
  std::optional<Refusal> backup_old_database();
  bool left_in_the_middle_of_a_restore(const std::string& error);
  // After a failure once the old database may be gone: restores it from its copy and tells
  // the operator in one message whether it is back (put_back.cpp).
  void put_back_old_database();
  // Creates the application's login and the fixed one, sysadmin both; the server's reason
  // when they are not there afterwards (application_logins.cpp).
  std::optional<std::string> create_logins();
  // The SIZE of each of the new database's files: 12 MB, or model's size where it is larger.
  std::int64_t new_file_size_mb() const;

  // Sends a statement showing the server's percentages (restore_progress.cpp).
  long execute_showing_progress(const std::string& sql);
  // The template to the fixed path the server restores from (template_copy.cpp).
  bool copy_template(const std::string& to);
  // Removes the copy this run made, when it ends with nothing changed on the server.
  void remove_template_copy();
  void remove_file(const std::string& path);

  Entries entries_;
  DryRunPlatform dry_platform_;
  rt::Platform& platform_;  // the real one, or in a dry run dry_platform_
  rt::Registry& registry_;
  Events& events_;
  Operator& operator_;
  Server server_;
  InstallationLock lock_;
  std::string status_;
  OldDatabase old_;
  ServerFacts facts_;
  bool template_copied_ = false;  // this run put the template at kTemporaryCopy
  TemplateFacts template_;
  Outcome outcome_;
};

}  // namespace install
