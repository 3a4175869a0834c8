// BACKUP DATABASE: the set's description is taken under the server mutex with the tables'
// files opened as they stand; their rows are then streamed to each device without it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "standin/engine/backup_devices.h"
#include "standin/engine/backup_release.h"
#include "standin/engine/backup_restore.h"
#include "standin/engine/evaluator.h"
#include "standin/engine/file_messages.h"
#include "standin/engine/frame_copy.h"
#include "standin/engine/row_format.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/table_store.h"
#include "standin/engine/values.h"

namespace standin::internal {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOperation = "BACKUP DATABASE";

// A table's rows as they stood when the backup began.
struct TableRows {
  FileDescriptor fd;  // invalid when the table never had a row
  std::uint64_t bytes = 0;
};

[[noreturn]] void write_failed(const std::string& path, int error) {
  std::string reason =
      error == ENOSPC ? "112(There is not enough space on the disk.)" : "5(Access is denied.)";
  fail({make_message(3202, 16, "Write on \"" + path + "\" failed: " + reason, 1),
        msg::terminating(kOperation)});
}

// Where a backup goes on one device: a new file that replaces the old one when it is whole,
// or the end of the sets already there.
class Target {
 public:
  Target(const std::string& path, const fs::path& mapped, bool format, bool init)
      : path_(path), mapped_(mapped) {
    std::error_code error;
    bool has_media = !format && fs::exists(mapped, error) && fs::file_size(mapped, error) > 0;
    if (has_media) {
      int os_error = 0;
      FileDescriptor existing = open_for_reading(mapped, os_error);
      std::optional<BackupMedia> media;
      try {
        if (existing.valid()) media = read_media(existing.get());
      } catch (const std::system_error&) {
      }
      if (!existing.valid())
        fail({msg::backup_device_error(path, os_error), msg::terminating(kOperation)});
      if (!media) fail({msg::media_malformed(path), msg::terminating(kOperation)});
      sets_before_ = init ? 0 : static_cast<int>(media->sets.size());
      if (!init) {
        append_at_ = media->end;
        fd_ = FileDescriptor(::open(mapped.c_str(), O_WRONLY | O_CLOEXEC));
        if (!fd_.valid() || ::ftruncate(fd_.get(), static_cast<off_t>(append_at_)) != 0 ||
            ::lseek(fd_.get(), static_cast<off_t>(append_at_), SEEK_SET) < 0)
          fail({msg::backup_device_error(path, kAccessDenied), msg::terminating(kOperation)});
        return;
      }
    }
    temporary_ = mapped;
    temporary_ += ".partial";
    fd_ =
        FileDescriptor(::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd_.valid())
      fail({msg::backup_device_error(path, kAccessDenied), msg::terminating(kOperation)});
    try {
      write(kBackupHeader);
    } catch (...) {
      // No destructor runs for a half-made Target: the new file goes here.
      std::error_code ignored;
      fs::remove(temporary_, ignored);
      throw;
    }
    append_at_ = kBackupHeader.size();
  }

  ~Target() {
    if (committed_) return;
    std::error_code ignored;
    if (!temporary_.empty()) {
      fs::remove(temporary_, ignored);
    } else if (fd_.valid() && ::ftruncate(fd_.get(), static_cast<off_t>(append_at_)) != 0) {
      // the set stays unfinished, which readers take for damaged media
    }
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  int fd() const { return fd_.get(); }
  int position() const { return sets_before_ + 1; }

  void write(std::string_view data) {
    try {
      write_fully(fd_.get(), data);
    } catch (const std::system_error& problem) {
      write_failed(path_, problem.code().value());
    }
  }
  void patch_row_bytes(std::uint64_t bytes) {
    char length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<char>(bytes >> (8 * i));
    auto at = static_cast<off_t>(append_at_ + kSetMark.size());
    if (::pwrite(fd_.get(), length, sizeof length, at) != static_cast<ssize_t>(sizeof length))
      write_failed(path_, errno);
  }
  void commit() {
    if (!temporary_.empty()) {
      std::error_code error;
      fs::rename(temporary_, mapped_, error);
      if (error) write_failed(path_, error.value());
    }
    committed_ = true;
  }

 private:
  std::string path_;
  fs::path mapped_;
  fs::path temporary_;
  FileDescriptor fd_;
  std::uint64_t append_at_ = 0;
  int sets_before_ = 0;
  bool committed_ = false;
};

// A backup needs room for the data it holds on each device's drive; what INIT overwrites is
// room again.
void check_room(const BackupSet& set, const std::vector<std::pair<std::string, fs::path>>& devices,
                const BackupStatement& statement, const ServerState& server) {
  std::int64_t needed = backup_size_of(set);
  for (const auto& [path, mapped] : devices) {
    auto letter = drive_of(path);
    auto free = letter ? server.disks.free_bytes(*letter, server.catalog) : std::nullopt;
    if (!free) continue;
    std::int64_t available = *free + (statement.init ? server.disks.backup_bytes(path) : 0);
    if (needed > available) fail({msg::backup_disk_full(path), msg::terminating(kOperation)});
  }
}

}  // namespace

void backup_database(const BackupStatement& statement, ExecContext& context, Output& out) {
  auto start = Clock::now();
  ServerState& server = context.server;
  BackupSet set;
  std::vector<TableRows> sources;
  std::vector<std::pair<std::string, fs::path>> devices;
  {
    std::lock_guard lock(server.mutex);
    const Database* database = server.catalog.find_database(statement.database);
    if (database == nullptr)
      fail({msg::database_missing(statement.database), msg::terminating(kOperation)});
    if (!server.is_sysadmin(context.session.login))
      fail({msg::backup_denied(database->name), msg::terminating(kOperation)});
    if (database->restoring)
      fail({msg::database_restoring(database->name), msg::terminating(kOperation)});
    if (context.session.trancount > 0)
      fail({msg::backup_in_transaction(), msg::terminating(kOperation)});

    set.database = database->name;
    set.files = database->files;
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
    stamp_release(header, server.release);

    for (const auto& table : database->tables) {
      set.tables.push_back({table, 0, 0});
      fs::path path = table_file(server.root, *database, table);
      TableRows source{FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), 0};
      struct stat status {};
      if (source.fd.valid() && ::fstat(source.fd.get(), &status) == 0)
        source.bytes = static_cast<std::uint64_t>(status.st_size);
      sources.push_back(std::move(source));
    }
    for (const auto& disk : statement.disks) {
      std::string path = device_path(disk, context);
      auto mapped = server.map_path(path);
      if (!mapped || !folder_exists(*mapped))
        fail({msg::backup_device_error(path, kPathNotFound), msg::terminating(kOperation)});
      std::error_code error;
      if (fs::is_directory(*mapped, error))
        fail({msg::backup_device_error(path, kAccessDenied), msg::terminating(kOperation)});
      devices.emplace_back(path, *mapped);
    }
    check_room(set, devices, statement, server);
  }

  std::uint64_t total = 0;
  for (const auto& source : sources) total += source.bytes;
  Progress progress(statement.stats, total * devices.size(), out);
  std::uint64_t done_before = 0;
  int position = 1;
  for (const auto& [path, mapped] : devices) {
    Target target(path, mapped, statement.format, statement.init);
    position = target.position();
    target.write(std::string(kSetMark) + std::string(8, '\0'));
    std::uint64_t row_bytes = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      TableRows& source = sources[i];
      BackupTable& table = set.tables[i];
      table.bytes = 0;
      if (!source.fd.valid()) continue;
      if (::lseek(source.fd.get(), 0, SEEK_SET) < 0)
        fail({msg::server_problem("The stand-in could not read table '" + table.table.name + "'."),
              msg::terminating(kOperation)});
      try {
        FrameCopy copy =
            copy_frames(source.fd.get(), source.bytes, target.fd(), table.table.columns.size(),
                        [&](std::uint64_t copied) { progress.advance(done_before + copied); });
        table.bytes = copy.bytes;
      } catch (const RowFormatError& problem) {
        fail({msg::server_problem("The rows of table '" + table.table.name +
                                  "' are damaged: " + problem.what()),
              msg::terminating(kOperation)});
      } catch (const std::system_error& problem) {
        write_failed(path, problem.code().value());
      }
      done_before += source.bytes;
      row_bytes += table.bytes;
    }
    set.header.finished = datetime_now();
    target.patch_row_bytes(row_bytes);
    target.write(encode_set_description(set));
    target.commit();
    std::lock_guard lock(server.mutex);
    std::int64_t before = target.position() > 1 ? server.disks.backup_bytes(path) : 0;
    server.disks.backup_written(path, before + backup_size_of(set));
  }

  progress.hundred_percent();
  long pages_total = 0;
  for (const auto& file : set.files) {
    long pages = pages_of(set, file);
    pages_total += pages;
    out.message(msg::pages_processed(pages, set.database, file.logical_name, position));
  }
  out.message(msg::operation_done(kOperation, pages_total, seconds_since(start)));
}

}  // namespace standin::internal
