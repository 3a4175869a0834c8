/*
 * Keeps a support log of an installation. program_log_place lists candidate folders; SupportLog's
 * constructor opens a new file named after the start time in the first folder that takes one. Each
 * forwarded Events call writes a timed line, then passes the call to the front-end. entries sets
 * the password mask that every later line goes through, and run_with_support_log calls it before
 * the installation runs and calls ended after it returns. With no file open, write does nothing
 * and the run goes on.
 */
#include "install/support_log.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "install/installation.h"
#include "install/server.h"
#include "install/texts.h"
#include "runtime/local_path.h"
#include "runtime/strings.h"

namespace install {

namespace {

// The folder name used under LOCALAPPDATA, XDG_STATE_HOME or ~/.local/state.
constexpr const char* kStateFolderName = "db_install_pos";

std::string local_time(std::time_t at, const char* format) {
  char text[32] = {};
  // When localtime fails, the zero-filled buffer gives an empty string.
  if (const std::tm* local = std::localtime(&at)) std::strftime(text, sizeof text, format, local);
  return text;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string ending_name(Ending ending) {
  switch (ending) {
    case Ending::installed:
      return "installed";
    case Ending::template_missing:
      return "template missing";
    case Ending::connection_refused:
      return "connection refused";
    case Ending::refused:
      return "refused by a check";
    case Ending::cancelled:
      return "replacement not confirmed";
    case Ending::in_use:
      return "old database in use";
    case Ending::failed:
      return "failed";
  }
  // Reached only for a value outside the listed enumerators.
  return "unknown";
}

}  // namespace

LogPlace program_log_place(const std::string& program_directory, bool windows) {
  LogPlace place;
  place.byte_order_mark = windows;
  const char separator = windows ? '\\' : '/';
  // An empty program directory leaves out the "logs" folder, so the list may start with the
  // per-user folder or be empty.
  if (!program_directory.empty()) place.folders.push_back(program_directory + separator + "logs");
  if (windows) {
    if (std::string local = environment("LOCALAPPDATA"); !local.empty())
      place.folders.push_back(local + separator + kStateFolderName);
  } else if (std::string state = environment("XDG_STATE_HOME"); !state.empty()) {
    place.folders.push_back(state + separator + kStateFolderName);
  } else if (std::string home = environment("HOME"); !home.empty()) {
    place.folders.push_back(home + "/.local/state/" + kStateFolderName);
  }
  return place;
}

// Opens a new file named after the start in `folder`; a name another run of the same second
// took gets a number.
bool SupportLog::open_new(const std::string& folder, const std::string& stamp) {
  std::error_code ignored;
  std::filesystem::create_directories(rt::local_path(folder), ignored);
  // A backslash anywhere in the folder marks a Windows path, so names are joined with "\".
  const std::string separator = folder.find('\\') != std::string::npos ? "\\" : "/";
  // Tries install_<stamp>.log, then install_<stamp>_2.log up to _100. When all are taken it
  // returns false, and the constructor tries the next folder.
  for (int number = 1; number <= 100; ++number) {
    const std::string path = folder + separator + "install_" + stamp +
                             (number == 1 ? "" : "_" + std::to_string(number)) + ".log";
    if (std::filesystem::exists(rt::local_path(path), ignored)) continue;
    // Opening for append leaves a file that appeared since the exists check intact, and tellp
    // below tells whether it is new.
    file_.open(rt::local_path(path), std::ios::binary | std::ios::app);
    // A file that will not open ends this folder's search rather than trying other numbers.
    if (!file_.is_open()) return false;
    if (file_.tellp() == 0) {
      path_ = path;
      return true;
    }
    file_.close();  // another run opened it first
  }
  return false;
}

SupportLog::SupportLog(Events& front, const LogPlace& place, std::time_t started) : front_(front) {
  const std::string stamp = local_time(started, "%Y%m%d_%H%M%S");
  for (const std::string& folder : place.folders) {
    // If every folder fails, file_ stays closed and path_ stays empty.
    if (!open_new(folder, stamp)) continue;
    // Written once, into the new empty file, ahead of the first line.
    if (place.byte_order_mark) file_ << "\xEF\xBB\xBF";
    write("start", "db_install_pos installation");
    break;
  }
}

void SupportLog::write(std::string_view kind, std::string_view text) {
  if (!file_.is_open()) return;
  file_ << local_time(std::time(nullptr), "%Y-%m-%d %H:%M:%S") << ' ' << kind << ' '
        << mask_(rt::one_line(mask_(text))) << "\r\n";
  file_.flush();
}

void SupportLog::entries(const Entries& e) {
  // The mask is set before the entry lines; the "start" line from the constructor went out with
  // the default mask.
  mask_ = PasswordMask::of(e);
  write("entry", "server=" + e.server);
  write("entry", "data folder=" + e.data_folder);
  write("entry", "template=" + e.template_file);
  write("entry", "administrator login=" +
                     (e.admin_login.empty() ? "(" + std::string(texts::kWindowsAuthentication) + ")"
                                            : e.admin_login));
  write("entry",
        "chain mode=" + (e.chain_mode ? std::string(chain_mode_name(*e.chain_mode)) : "(none)"));
  write("entry", "database=" + e.database);
  write("entry", "application login=" + e.app_login);
  write("entry", std::string("backupold=") + (e.backup_old ? "1" : "0"));
  if (e.dry_run) write("entry", "dry run");
}

void SupportLog::server_details(std::string_view version, std::string_view edition) {
  write("server", "version=" + std::string(version));
  write("server", "edition=" + std::string(edition));
}

void SupportLog::old_database_copies(std::size_t count, std::uint64_t bytes) {
  // Rounds up to whole MB: 0 bytes gives 0, 1 byte gives 1, 1048576 gives 1, 1048577 gives 2.
  const std::uint64_t megabytes = (bytes + (1u << 20) - 1) >> 20;
  write("copies", "old databases' copies in the data folder: " + std::to_string(count) + ", " +
                      std::to_string(megabytes) + " MB");
}

void SupportLog::log_line(std::string_view text) {
  write("log", text);
  // The file gets the line before the front-end does, so the file has it even if forwarding does
  // not return.
  front_.log_line(text);
}

void SupportLog::message(std::string_view title, std::string_view text) {
  write("box", std::string(title) + ": " + std::string(text));
  front_.message(title, text);
}

void SupportLog::statement(std::string_view record) {
  write("sql", record);
  front_.statement(record);
}

void SupportLog::dry_run_action(std::string_view action) {
  write("dry-run", action);
  front_.dry_run_action(action);
}

void SupportLog::ended(const Outcome& outcome) {
  std::string line = "outcome=" + ending_name(outcome.ending);
  // A step is recorded only when the run did not install.
  if (!outcome.step.empty() && outcome.ending != Ending::installed)
    line += "; step=" + outcome.step;
  if (!outcome.server_error.empty()) line += "; server error=" + outcome.server_error;
  if (outcome.backup) line += "; old database copied to " + *outcome.backup;
  if (outcome.put_back)
    line += *outcome.put_back ? "; old database put back" : "; old database NOT put back";
  for (const std::string& value : outcome.unwritten_registry_values)
    line += "; registry value not written: " + value;
  write("end", line);
  // Goes through log_line, so the path line lands both in the file and in the front-end's log. It
  // is skipped when no file was opened.
  if (!path_.empty()) log_line(std::string(texts::kSupportLogLine) + path_);
}

Outcome run_with_support_log(const Entries& entries, rt::Session& session,
                             rt::Session& lock_session, rt::Platform& platform,
                             rt::Registry& registry, Events& events, Operator& person,
                             const std::optional<LogPlace>& place) {
  // Without a place, events go straight to the front-end and no file is written.
  if (!place)
    return Installation(entries, session, lock_session, platform, registry, events, person).run();
  SupportLog log(events, *place, std::time(nullptr));
  log.entries(entries);
  // The installation gets the log as its Events, so every event passes through SupportLog before
  // reaching `events`.
  Outcome outcome =
      Installation(entries, session, lock_session, platform, registry, log, person).run();
  log.ended(outcome);
  return outcome;
}

}  // namespace install
