// The log file kept for support: every run writes its log lines with their time, the entries
// (never a password), each operation on the server with its outcome, the boxes shown and how
// the installation ended, to logs/install_<yyyymmdd_hhmmss>.log beside the program, or where
// that folder cannot be written, to the next folder of the list. Each line is written as it
// comes, so a run that is killed leaves what it did.
#pragma once

#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "install/entries.h"
#include "install/events.h"
#include "install/outcome.h"
#include "install/password_mask.h"
#include "runtime/platform.h"
#include "runtime/registry.h"
#include "runtime/session.h"

namespace install {

struct LogPlace {
  std::vector<std::string> folders;  // tried in order
  bool byte_order_mark = false;      // Windows: so that Notepad reads the file as UTF-8
};

// The folders a program's log goes to: "logs" in the program's folder, then
// $XDG_STATE_HOME/db_install_pos (~/.local/state/db_install_pos without it) or, on Windows,
// %LOCALAPPDATA%\db_install_pos.
LogPlace program_log_place(const std::string& program_directory, bool windows);

// The events of an installation passed on to the front-end's, and written to the log file.
class SupportLog : public Events {
 public:
  SupportLog(Events& front, const LogPlace& place, std::time_t started);

  // The file's path; empty when no folder could be written (the run goes on without one).
  const std::string& path() const { return path_; }

  void entries(const Entries& entries);
  // How the run ended; the front-end's log then ends with a line naming the file.
  void ended(const Outcome& outcome);

  void status(std::string_view text) override { front_.status(text); }
  void log_line(std::string_view text) override;
  void progress(int percent) override { front_.progress(percent); }
  void busy(bool busy) override { front_.busy(busy); }
  void message(std::string_view title, std::string_view text) override;
  void installed() override { front_.installed(); }
  void refused(const Refusal& refusal) override { front_.refused(refusal); }
  void statement(std::string_view record) override;
  void dry_run_action(std::string_view action) override;
  void keep_alive() override { front_.keep_alive(); }
  bool wants_server_details() const override { return true; }
  void server_details(std::string_view version, std::string_view edition) override;
  void old_database_copies(std::size_t count, std::uint64_t bytes) override;

 private:
  bool open_new(const std::string& folder, const std::string& stamp);
  void write(std::string_view kind, std::string_view text);

  Events& front_;
  PasswordMask mask_;  // the passwords, kept out of every line
  std::string path_;
  std::ofstream file_;
};

// Runs the installation with a support log at `place`, when there is one.
// `lock_session` holds the installation's lock (installation_lock.h).
Outcome run_with_support_log(const Entries& entries, rt::Session& session,
                             rt::Session& lock_session, rt::Platform& platform,
                             rt::Registry& registry, Events& events, Operator& person,
                             const std::optional<LogPlace>& place);

}  // namespace install
