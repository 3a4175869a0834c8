// The installer window: its open step, the progress log, the field defaults, the server
// connection, the install procedure and the button handlers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/globals.h"
#include "install/entries.h"
#include "runtime/services.h"
#include "runtime/ui.h"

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
  // What the fields, the chain mode's buttons and the settings file ask an installation for.
  install::Entries install_entries() const;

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
  // Why the settings file that is there cannot be used, as the box says it; an installation
  // is refused until it is mended (only a missing file means the defaults).
  std::optional<std::string> settings_problem;

 private:
  void cb_3_clicked();
  void cb_selectfile_clicked();

  app::Globals& globals_;
  rt::Services services_;
};

}  // namespace ui
