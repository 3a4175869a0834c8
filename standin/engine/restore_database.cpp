// RESTORE DATABASE and the listings RESTORE FILELISTONLY, HEADERONLY and VERIFYONLY. A
// restore plans under the server mutex, streams the set's rows into a new folder of table files
// without it, then takes the mutex again to put the database in place.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "standin/engine/backup_devices.h"
#include "standin/engine/backup_listing.h"
#include "standin/engine/backup_release.h"
#include "standin/engine/backup_restore.h"
#include "standin/engine/database_limits.h"
#include "standin/engine/database_statements.h"
#include "standin/engine/evaluator.h"
#include "standin/engine/file_messages.h"
#include "standin/engine/frame_copy.h"
#include "standin/engine/row_format.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/table_store.h"
#include "standin/engine/text_util.h"
#include "standin/engine/values.h"

namespace standin::internal {

namespace fs = std::filesystem;

namespace {

// Where a database's data pages begin after the file's header and allocation pages.
constexpr int kFirstDataPage = 80;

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
    entry.file.size_kb = listed_size_kb(set, original);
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

// The restored files at the sizes the backup lists: within the edition's cap (1827) and with
// room on their drives (3257, a planning problem).
void check_room(const std::vector<PlannedFile>& planned, const Database* existing,
                const ServerState& server) {
  std::vector<DatabaseFile> files;
  for (const auto& entry : planned) files.push_back(entry.file);
  if (auto refusal = over_cap(server, files))
    fail({*refusal, msg::terminating("RESTORE DATABASE")});
  if (auto shortage = drive_shortage(server, files, existing)) {
    std::string volume = shortage->first_path.substr(0, 2) + "\\";
    fail({msg::no_room_for_restore(volume, shortage->required, shortage->available),
          msg::restore_plan_failed(), msg::terminating("RESTORE DATABASE")});
  }
}

// Checks that nobody but the caller stands in the way of replacing `existing`.
void check_exclusive(const Database* existing, ExecContext& context) {
  if (existing == nullptr) return;
  if (iequals(context.session.database, existing->name))
    fail({msg::restore_own_session(existing->name), msg::terminating("RESTORE DATABASE")});
  if (context.server.connections_using(existing->name, context.session.spid) > 0)
    fail({msg::exclusive_access(), msg::terminating("RESTORE DATABASE")});
}

// Streams the set's rows from the device into table files in `folder`, checking them as they
// pass (3183 when they are damaged, naming a page of the data the damage lies in).
void copy_rows(const Device& device, const BackupSet& set, const fs::path& folder,
               const std::string& database, Progress& progress, const char* operation) {
  std::error_code error;
  fs::create_directories(folder, error);
  std::uint64_t done_before = 0;
  for (const auto& table : set.tables) {
    fs::path path = folder / (std::to_string(table.table.object_id) + ".rows");
    FileDescriptor target(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!target.valid())
      fail({msg::server_problem("The stand-in could not create " + path.string()),
            msg::terminating(operation)});
    bool whole = false;
    try {
      if (::lseek(device.fd.get(), static_cast<off_t>(table.offset), SEEK_SET) < 0)
        throw std::system_error(errno, std::generic_category(), "seek");
      FrameCopy copy =
          copy_frames(device.fd.get(), table.bytes, target.get(), table.table.columns.size(),
                      [&](std::uint64_t copied) { progress.advance(done_before + copied); });
      whole = !copy.torn && copy.bytes == table.bytes;
    } catch (const RowFormatError&) {
    } catch (const std::system_error& problem) {
      fail({msg::server_problem("The stand-in could not restore table '" + table.table.name +
                                "': " + problem.what()),
            msg::terminating(operation)});
    }
    if (!whole) {
      int page =
          kFirstDataPage + static_cast<int>((table.offset - set.tables.front().offset) / 8192);
      fail({msg::backup_page_damaged(page, database), msg::terminating(operation)});
    }
    done_before += table.bytes;
  }
}

// Whether every table's rows in the set read as whole frames of its columns.
bool rows_readable(const Device& device, const BackupSet& set) {
  FileDescriptor nowhere(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  for (const auto& table : set.tables) {
    try {
      if (::lseek(device.fd.get(), static_cast<off_t>(table.offset), SEEK_SET) < 0) return false;
      FrameCopy copy =
          copy_frames(device.fd.get(), table.bytes, nowhere.get(), table.table.columns.size(), {});
      if (copy.torn || copy.bytes != table.bytes) return false;
    } catch (const std::exception&) {
      return false;
    }
  }
  return true;
}

// Files of a replaced database that the restore did not reuse go away.
void remove_files_not_reused(const Database& replaced, const std::vector<PlannedFile>& planned,
                             const ServerState& server) {
  for (const auto& old : replaced.files) {
    auto path = server.map_path(old.physical_name);
    bool reused = std::any_of(planned.begin(), planned.end(),
                              [&](const PlannedFile& entry) { return entry.path == path; });
    if (path && !reused) {
      std::error_code ignored;
      fs::remove(*path, ignored);
    }
  }
}

// A restore whose client went away stops where it is, as SQL Server stops it: the database
// is left "in the middle of a restore", with the restore's files and nothing usable in it;
// what it held before is gone. It can be dropped or restored over.
void leave_restoring(ServerState& server, const std::string& name,
                     const std::vector<PlannedFile>& planned, const std::string& owner_sid) {
  std::lock_guard lock(server.mutex);
  Database* existing = server.catalog.find_database(name);
  Database shell;
  shell.name = existing != nullptr ? existing->name : name;
  shell.dbid = existing != nullptr ? existing->dbid : server.catalog.free_dbid();
  shell.owner_sid = owner_sid;
  shell.created = datetime_now();
  shell.restoring = true;
  shell.storage = new_storage_name(server.catalog, shell.dbid);
  for (const auto& entry : planned) {
    write_database_file(entry.path, shell.name, entry.file);
    shell.files.push_back(entry.file);
  }
  std::optional<Database> replaced;
  if (existing != nullptr) {
    remove_files_not_reused(*existing, planned, server);
    replaced = std::move(*existing);
    *existing = std::move(shell);
  } else {
    server.catalog.databases.push_back(std::move(shell));
  }
  try {
    server.persist();
  } catch (const StatementFailure&) {
    // Nobody is left to tell; the catalog in memory is right, and the next change saves it.
  }
  if (replaced) remove_storage(server, *replaced);
}

// Removes the folder of a restore that did not finish.
class StorageGuard {
 public:
  explicit StorageGuard(fs::path folder) : folder_(std::move(folder)) {}
  ~StorageGuard() {
    if (folder_.empty()) return;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  StorageGuard(const StorageGuard&) = delete;
  StorageGuard& operator=(const StorageGuard&) = delete;
  void keep() { folder_.clear(); }

 private:
  fs::path folder_;
};

}  // namespace

std::optional<ResultSet> restore(const RestoreStatement& statement, ExecContext& context,
                                 Output& out, const std::function<void()>& hold) {
  auto start = Clock::now();
  ServerState& server = context.server;
  std::unique_lock lock(server.mutex);

  if (statement.kind != RestoreStatement::Kind::Database) {
    const char* operation =
        statement.kind == RestoreStatement::Kind::FileListOnly ? "RESTORE FILELIST"
        : statement.kind == RestoreStatement::Kind::HeaderOnly ? "RESTORE HEADERONLY"
                                                               : "VERIFY DATABASE";
    Device device = read_device(statement.disks, context, operation);
    check_media_readable(device.media, server.release, device.path, operation);
    // HEADERONLY lists every set on the media, or with FILE only that one.
    if (statement.kind == RestoreStatement::Kind::HeaderOnly && !statement.file)
      return header_list(device.media, server.server_name, server.release);
    int number = file_number(statement, context);
    const BackupSet& set = chosen_set(device, number, operation);
    if (statement.kind == RestoreStatement::Kind::HeaderOnly)
      return header_list(device.media, server.server_name, server.release, number);
    if (statement.kind == RestoreStatement::Kind::FileListOnly)
      return file_list(set, server.release);
    // The documentation is silent on VERIFYONLY of a newer set; a set this server could not
    // restore is no valid set to it, so it answers as RESTORE DATABASE does.
    check_set_restorable(set, server.release, operation);
    lock.unlock();
    if (!rows_readable(device, set))
      fail({make_message(3189, 16, "Damage to the backup set was detected."),
            msg::terminating(operation)});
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
  check_set_restorable(set, server.release, operation);
  check_exclusive(existing, context);
  if (existing != nullptr && !statement.replace && !iequals(set.database, existing->name))
    fail({msg::other_database_backup(existing->name), msg::terminating(operation)});
  std::vector<PlannedFile> planned = plan_files(statement, set, existing, context);
  check_room(planned, existing, server);
  Database restored;
  restored.storage = new_storage_name(server.catalog, existing != nullptr ? existing->dbid : 0);
  fs::path folder = storage_folder(server.root, restored);
  lock.unlock();

  StorageGuard guard(folder);
  Progress progress(statement.stats, set.row_bytes(), out);
  try {
    if (hold) hold();
    copy_rows(device, set, folder, name, progress, operation);
    progress.all_below_100();
    if (out.client_gone()) throw DropConnection{};
  } catch (const DropConnection&) {
    leave_restoring(server, name, planned, owner_sid);
    throw;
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
  restored.name = existing != nullptr ? existing->name : name;
  restored.dbid = existing != nullptr ? existing->dbid : server.catalog.free_dbid();
  // The login that restores a database owns it afterwards.
  restored.owner_sid = owner_sid;
  restored.created = datetime_now();
  for (const auto& entry : planned) restored.files.push_back(entry.file);
  for (auto& table : set.tables) {
    // Tables created later must not take the file of a restored one.
    server.catalog.next_object_id =
        std::max(server.catalog.next_object_id, table.table.object_id + 1);
    restored.tables.push_back(std::move(table.table));
  }
  std::optional<Database> replaced;
  if (existing != nullptr) {
    remove_files_not_reused(*existing, planned, server);
    replaced = std::move(*existing);
    *existing = std::move(restored);
  } else {
    server.catalog.databases.push_back(std::move(restored));
  }
  try {
    server.persist();
  } catch (const StatementFailure&) {
    if (replaced) {
      *server.catalog.find_database(name) = std::move(*replaced);
    } else {
      server.catalog.databases.pop_back();
    }
    throw;
  }
  guard.keep();
  if (replaced) remove_storage(server, *replaced);
  lock.unlock();

  progress.hundred_percent();
  long total = 0;
  for (std::size_t i = 0; i < planned.size(); ++i) {
    total += pages[i];
    out.message(msg::pages_processed(pages[i], name, planned[i].file.logical_name, number));
  }
  out.message(msg::operation_done(operation, total, seconds_since(start)));
  return std::nullopt;
}

}  // namespace standin::internal
