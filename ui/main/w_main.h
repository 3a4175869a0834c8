// The installer window: its open step, the progress log, the field defaults, the server
// connection, the install procedure and the button handlers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/globals.h"
#include "runtime/services.h"
#include "runtime/ui.h"
#include "ui/main/old_database_copies.h"

namespace ui {

class WMain : public rt::Window {
 public:
  WMain(app::Globals& globals, rt::Services services);

  void open() override;
  void clicked(std::string_view control) override;

  // Fills the instance values and the five entry fields.
  void wf_init();
  // Connects sqlca to master of the server in sle_sqlserver as `as_logid`.
  bool wf_connect_db(const std::string& as_logid);
  // The install procedure; true when the installation completed.
  bool wf_installdb();

  // The progress log: the status line st_info and the running log mle_1.
  void announce(std::string_view text);    // status line, then the same text as a log line
  void log(std::string_view text);         // a log line only
  void set_status(std::string_view text);  // the status line only

  // Control properties, for the window's own code and for tests.
  std::string text(std::string_view control) const;
  void set_text(std::string_view control, std::string_view text);

  std::string is_dbname;  // the database to install
  std::string is_logid;   // the application's own login
  std::string is_pass;    // its password
  // Read from the settings file but used by nothing: the data and log file names follow
  // is_dbname.
  std::string is_dataname, is_logname;
  std::string is_cur_dir;
  // Whether an old database is copied to a backup file before it is dropped; the settings
  // file's [database] backupold=0 turns it off.
  bool ib_backupold = true;

 private:
  // Why an installation cannot go on: the box text for the operator, and the reason for the
  // status line and the log.
  struct Refusal {
    std::string message;
    std::string reason;
  };

  // Checks before anything on the server changes (install_checks.cpp); each refuses only on
  // a clear answer from the server and logs when it could not check.
  std::optional<Refusal> check_server();  // the template, the data folder, SQL logins
  std::optional<Refusal> check_template();
  std::optional<Refusal> check_data_folder();
  std::optional<Refusal> check_sql_logins();
  std::optional<Refusal> check_login_can_be_dropped();  // over an existing database
  // Connects sqlca to master as wf_connect_db does, telling the operator nothing; true when
  // connected (wf_connect_db.cpp).
  bool connect_master(const std::string& as_logid);
  // Ends the procedure for a refusal; nothing has changed on the server. Returns false.
  bool refuse(const Refusal& refusal);

  // The old database through one installation: what a late failure needs in order to put it
  // back (install_put_back.cpp).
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

  // Logs the copies earlier runs left with no installation completed after them, and returns
  // those that are still on the disk (install_earlier_copies.cpp).
  std::vector<OldDatabaseCopy> log_earlier_copies();
  // Copies the old database to a backup file beside the new database's files, logs its path
  // and marks it as holding the only old data until an installation completes
  // (install_backup.cpp).
  std::optional<Refusal> backup_old_database(OldDatabase& old);
  // After the backup failed with `error`: true when the database was left in the middle of a
  // restore, so that there is nothing in it to copy (install_backup.cpp).
  bool left_in_the_middle_of_a_restore(OldDatabase& old, const std::string& error);
  // After a failure that came once the old database may be gone: restores it from its copy
  // and re-creates the application login, and tells the operator in one message whether the
  // old database is back. Does nothing before the server changed (install_put_back.cpp).
  void put_back_old_database(OldDatabase& old);
  // Sends a statement showing the server's percentages behind the status line's text
  // (install_progress.cpp); returns the result code.
  long execute_showing_progress(const std::string& sql);

  void cb_3_clicked();
  void cb_selectfile_clicked();

  app::Globals& globals_;
  rt::Services services_;
};

}  // namespace ui
