#include "standin/engine/backup_restore.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "standin/engine/backup_file.h"
#include "standin/engine/backup_listing.h"
#include "standin/engine/database_statements.h"
#include "standin/engine/evaluator.h"
#include "standin/engine/server_files.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/text_util.h"
#include "standin/engine/values.h"

namespace standin::internal {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxBackupBytes = std::size_t{1} << 30;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return std::max(seconds, 0.010);
}

// A device path as the server takes it: one without a drive lies in the default backup folder.
std::string device_path(const Expr& disk, ExecContext& context) {
  Scope none;
  std::string path = value_text(evaluate(disk, none, context));
  bool has_drive = path.size() >= 2 && path[1] == ':';
  if (!has_drive) path = std::string(kDefaultBackupFolder) + "\\" + path;
  return path;
}

struct Device {
  std::string path;  // as reported
  BackupMedia media;
};

// Reads the backup media on the first device; `operation` names the statement in 3013.
Device read_device(const std::vector<Expr>& disks, ExecContext& context, const char* operation) {
  Device device;
  device.path = device_path(disks.front(), context);
  auto mapped = context.server.map_path(device.path);
  if (!mapped)
    fail({msg::backup_device_error(device.path, kPathNotFound), msg::terminating(operation)});
  int os_error = 0;
  auto content = read_file(*mapped, kMaxBackupBytes, os_error);
  if (!content)
    fail({msg::backup_device_error(device.path, os_error), msg::terminating(operation)});
  auto media = content->size() > kMaxBackupBytes ? std::nullopt : decode_backup(*content);
  if (!media) fail({msg::media_malformed(device.path), msg::terminating(operation)});
  device.media = std::move(*media);
  return device;
}

int file_number(const RestoreStatement& statement, ExecContext& context) {
  if (!statement.file) return 1;
  Scope none;
  std::int64_t number = value_integer(evaluate(*statement.file, none, context));
  return static_cast<int>(std::clamp<std::int64_t>(number, -1, 1 << 20));
}

const BackupSet& chosen_set(const Device& device, int number, const char* operation) {
  if (number < 1 || static_cast<std::size_t>(number) > device.media.sets.size())
    fail({msg::backup_file_missing(number, device.path), msg::terminating(operation)});
  return device.media.sets[static_cast<std::size_t>(number - 1)];
}

std::vector<int> progress_steps(std::optional<int> stats, int last_percent) {
  std::vector<int> steps;
  if (!stats || *stats <= 0) return steps;
  int step = std::min(*stats, 100);
  for (int percent = step; percent <= last_percent; percent += step) steps.push_back(percent);
  return steps;
}

// Where each file of the set goes, and what stands in the way.
struct PlannedFile {
  DatabaseFile file;  // with its new physical name
  fs::path path;
};

std::vector<PlannedFile> plan_files(const RestoreStatement& statement, const BackupSet& set,
                                    const Database* existing, ExecContext& context) {
  Scope none;
  std::vector<std::pair<std::string, std::string>> moves;
  std::vector<Message> missing;
  for (const auto& [logical, physical] : statement.moves) {
    std::string name = value_text(evaluate(logical, none, context));
    moves.emplace_back(name, value_text(evaluate(physical, none, context)));
    bool known = std::any_of(set.files.begin(), set.files.end(), [&](const DatabaseFile& file) {
      return iequals(file.logical_name, name);
    });
    if (!known) missing.push_back(msg::logical_file_missing(name, statement.database));
  }
  if (!missing.empty()) {
    missing.push_back(msg::terminating("RESTORE DATABASE"));
    fail(std::move(missing));
  }

  std::vector<PlannedFile> planned;
  std::vector<Message> problems;
  ServerState& server = context.server;
  for (const auto& original : set.files) {
    PlannedFile entry{original, {}};
    for (const auto& [logical, physical] : moves)
      if (iequals(logical, original.logical_name)) entry.file.physical_name = physical;
    const std::string& target = entry.file.physical_name;
    auto path = server.map_path(target);
    if (!path || !folder_exists(*path)) {
      problems.push_back(msg::directory_lookup_failed(target));
      problems.push_back(msg::file_cannot_be_restored(original.logical_name, target));
      continue;
    }
    entry.path = *path;
    const Database* owner = nullptr;
    for (const auto& database : server.catalog.databases)
      for (const auto& file : database.files)
        if (server.map_path(file.physical_name) == *path) owner = &database;
    std::error_code error;
    if (owner != nullptr && owner != existing) {
      problems.push_back(msg::file_used_by(target, owner->name));
      problems.push_back(msg::file_cannot_be_restored(original.logical_name, target));
    } else if (owner == nullptr && !statement.replace && fs::exists(*path, error)) {
      problems.push_back(msg::restore_over_existing(original.logical_name, target));
    } else {
      bool twice = std::any_of(planned.begin(), planned.end(),
                               [&](const PlannedFile& other) { return other.path == *path; });
      if (twice) problems.push_back(msg::file_cannot_be_restored(original.logical_name, target));
    }
    planned.push_back(std::move(entry));
  }
  if (!problems.empty()) {
    problems.push_back(msg::restore_plan_failed());
    problems.push_back(msg::terminating("RESTORE DATABASE"));
    fail(std::move(problems));
  }
  return planned;
}

// Checks that nobody but the caller stands in the way of replacing `existing`.
void check_exclusive(const Database* existing, ExecContext& context) {
  if (existing == nullptr) return;
  if (iequals(context.session.database, existing->name))
    fail({msg::restore_own_session(existing->name), msg::terminating("RESTORE DATABASE")});
  if (context.server.connections_using(existing->name, context.session.spid) > 0)
    fail({msg::exclusive_access(), msg::terminating("RESTORE DATABASE")});
}

}  // namespace

std::vector<Message> backup_database(const BackupStatement& statement, ExecContext& context) {
  auto start = Clock::now();
  const char* operation = "BACKUP DATABASE";
  ServerState& server = context.server;
  const Database* database = server.catalog.find_database(statement.database);
  if (database == nullptr)
    fail({msg::database_missing(statement.database), msg::terminating(operation)});
  if (!server.is_sysadmin(context.session.login))
    fail({msg::backup_denied(database->name), msg::terminating(operation)});
  if (context.session.trancount > 0)
    fail({msg::backup_in_transaction(), msg::terminating(operation)});

  BackupSet set{database->name, database->files, database->tables, {}};
  BackupSetHeader& header = set.header;
  Scope none;
  if (statement.name) header.name = value_text(evaluate(*statement.name, none, context));
  if (statement.description)
    header.description = value_text(evaluate(*statement.description, none, context));
  header.user = context.session.login;
  header.server = server.server_name;
  header.database_created = database->created;
  header.started = datetime_now();
  header.copy_only = statement.copy_only;
  header.set_guid = new_guid();
  header.family_guid = new_guid();
  for (std::size_t i = 0; i < set.files.size(); ++i) header.file_guids.push_back(new_guid());
  header.finished = datetime_now();

  int position = 1;
  for (const auto& disk : statement.disks) {
    std::string path = device_path(disk, context);
    auto mapped = server.map_path(path);
    if (!mapped || !folder_exists(*mapped))
      fail({msg::backup_device_error(path, kPathNotFound), msg::terminating(operation)});
    std::error_code error;
    if (fs::is_directory(*mapped, error))
      fail({msg::backup_device_error(path, kAccessDenied), msg::terminating(operation)});
    // INIT overwrites the sets of existing media, NOINIT appends to them; either way the file
    // must hold media already. FORMAT writes new media over whatever was there.
    BackupMedia media;
    if (!statement.format && fs::exists(*mapped, error) && fs::file_size(*mapped, error) > 0) {
      int os_error = 0;
      auto content = read_file(*mapped, kMaxBackupBytes, os_error);
      auto existing = content ? decode_backup(*content) : std::nullopt;
      if (!existing) fail({msg::media_malformed(path), msg::terminating(operation)});
      if (!statement.init) media = std::move(*existing);
    }
    media.sets.push_back(set);
    position = static_cast<int>(media.sets.size());
    if (!write_file_atomically(*mapped, encode_backup(media)).empty())
      fail({msg::backup_device_error(path, kAccessDenied), msg::terminating(operation)});
  }

  std::vector<Message> messages;
  for (int percent : progress_steps(statement.stats, 100))
    messages.push_back(msg::percent_processed(percent));
  long total = 0;
  for (const auto& file : set.files) {
    long pages = pages_of(set, file);
    total += pages;
    messages.push_back(msg::pages_processed(pages, set.database, file.logical_name, position));
  }
  messages.push_back(msg::operation_done(operation, total, seconds_since(start)));
  return messages;
}

void report_restore_progress(const RestoreStatement& statement, int last_percent, Output& out) {
  for (int percent : progress_steps(statement.stats.value_or(10), last_percent)) {
    out.message(msg::percent_processed(percent));
    out.flush();
  }
}

std::optional<ResultSet> restore(const RestoreStatement& statement, ExecContext& context,
                                 Output& out) {
  auto start = Clock::now();
  ServerState& server = context.server;
  std::unique_lock lock(server.mutex);

  if (statement.kind != RestoreStatement::Kind::Database) {
    const char* operation =
        statement.kind == RestoreStatement::Kind::FileListOnly ? "RESTORE FILELIST"
        : statement.kind == RestoreStatement::Kind::HeaderOnly ? "RESTORE HEADERONLY"
                                                               : "VERIFY DATABASE";
    Device device = read_device(statement.disks, context, operation);
    if (statement.kind == RestoreStatement::Kind::HeaderOnly)
      return header_list(device.media, server.server_name);
    int number = file_number(statement, context);
    const BackupSet& set = chosen_set(device, number, operation);
    if (statement.kind == RestoreStatement::Kind::FileListOnly) return file_list(set);
    lock.unlock();
    out.message(
        make_message(3262, 10, "The backup set on file " + std::to_string(number) + " is valid."));
    return std::nullopt;
  }

  const char* operation = "RESTORE DATABASE";
  const std::string& name = statement.database;
  Database* existing = server.catalog.find_database(name);
  const Login* login = server.catalog.find_login(context.session.login);
  bool allowed = login != nullptr && (login->in_role("sysadmin") ||
                                      (existing == nullptr && login->in_role("dbcreator")));
  if (!allowed) fail({msg::restore_denied(name), msg::terminating(operation)});
  const std::string owner_sid = login->sid;
  if (context.session.trancount > 0)
    fail({msg::backup_in_transaction(), msg::terminating(operation)});
  if (iequals(name, "master"))
    fail({make_message(
              3108, 16,
              "To restore the master database, the server must be running in single-user mode. "
              "For information on starting in single-user mode, see \"How to: Start an Instance "
              "of SQL Server (sqlservr.exe)\" in Books Online."),
          msg::terminating(operation)});
  if (iequals(name, "tempdb"))
    fail({make_message(3147, 16,
                       "Backup and restore operations are not allowed on database tempdb."),
          msg::terminating(operation)});

  Device device = read_device(statement.disks, context, operation);
  int number = file_number(statement, context);
  BackupSet set = chosen_set(device, number, operation);
  check_exclusive(existing, context);
  if (existing != nullptr && !statement.replace && !iequals(set.database, existing->name))
    fail({msg::other_database_backup(existing->name), msg::terminating(operation)});
  std::vector<PlannedFile> planned = plan_files(statement, set, existing, context);
  lock.unlock();

  std::vector<int> steps = progress_steps(statement.stats, 100);
  for (int percent : steps) {
    if (percent == 100) break;
    out.message(msg::percent_processed(percent));
    out.flush();
  }

  lock.lock();
  existing = server.catalog.find_database(name);  // another connection may have acted meanwhile
  check_exclusive(existing, context);
  for (const auto& entry : planned) {
    if (!write_database_file(entry.path, name, entry.file).empty())
      fail({msg::file_cannot_be_restored(entry.file.logical_name, entry.file.physical_name),
            msg::restore_plan_failed(), msg::terminating(operation)});
  }
  std::vector<long> pages;
  for (const auto& entry : planned) pages.push_back(pages_of(set, entry.file));
  Database restored;
  restored.name = existing != nullptr ? existing->name : name;
  restored.dbid = existing != nullptr ? existing->dbid : server.catalog.free_dbid();
  // The login that restores a database owns it afterwards.
  restored.owner_sid = owner_sid;
  restored.created = datetime_now();
  for (const auto& entry : planned) restored.files.push_back(entry.file);
  restored.tables = std::move(set.tables);
  if (existing != nullptr) {
    // Files of the replaced database that the restore did not reuse go away.
    for (const auto& old : existing->files) {
      auto path = server.map_path(old.physical_name);
      bool reused = std::any_of(planned.begin(), planned.end(),
                                [&](const PlannedFile& entry) { return entry.path == path; });
      if (path && !reused) {
        std::error_code ignored;
        fs::remove(*path, ignored);
      }
    }
    *existing = std::move(restored);
  } else {
    server.catalog.databases.push_back(std::move(restored));
  }
  server.persist();
  lock.unlock();

  if (!steps.empty() && steps.back() == 100) {
    out.message(msg::percent_processed(100));
    out.flush();
  }
  long total = 0;
  for (std::size_t i = 0; i < planned.size(); ++i) {
    total += pages[i];
    out.message(msg::pages_processed(pages[i], name, planned[i].file.logical_name, number));
  }
  out.message(msg::operation_done(operation, total, seconds_since(start)));
  return std::nullopt;
}

}  // namespace standin::internal
