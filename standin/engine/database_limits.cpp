#include "standin/engine/database_limits.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "standin/engine/file_messages.h"
#include "standin/engine/table_store.h"

namespace standin::internal {

void apply_machine_options(ServerState& server, const EngineOptions& options) {
  server.release = options.release;
  server.database_cap_mb = options.database_cap_mb;
  if (!server.database_cap_mb && options.edition == Edition::Express)
    server.database_cap_mb = express_cap_mb(options.release);
  server.model_mb = options.model_mb.value_or(default_model_mb(options.release));
  server.disks = MachineDisks(options.drives, options.free_mb);
  server.disks.start(server.catalog);
}

std::int64_t express_cap_mb(Release release) { return release <= Release::v2008 ? 4096 : 10240; }

std::int64_t default_model_mb(Release release) { return release >= Release::v2016 ? 8 : 1; }

std::int64_t data_kb(const std::vector<DatabaseFile>& files) {
  std::int64_t kb = 0;
  for (const auto& file : files)
    if (!file.is_log) kb += file.size_kb;
  return kb;
}

std::optional<Message> over_cap(const ServerState& server, const std::vector<DatabaseFile>& files) {
  if (!server.database_cap_mb) return std::nullopt;
  if (data_kb(files) <= *server.database_cap_mb * 1024) return std::nullopt;
  return msg::licensed_limit(*server.database_cap_mb);
}

std::optional<DriveShortage> drive_shortage(const ServerState& server,
                                            const std::vector<DatabaseFile>& files,
                                            const Database* replaced) {
  std::map<char, std::int64_t> needed;
  std::map<char, std::string> first_path;
  for (const auto& file : files) {
    auto letter = drive_of(file.physical_name);
    if (!letter) continue;
    needed[*letter] += file.size_kb * 1024;
    first_path.emplace(*letter, file.physical_name);
  }
  for (const auto& [letter, bytes] : needed) {
    auto free = server.disks.free_bytes(letter, server.catalog);
    if (!free) continue;
    std::int64_t available = *free;
    if (replaced != nullptr)
      for (const auto& file : replaced->files)
        if (drive_of(file.physical_name) == letter) available += file.size_kb * 1024;
    if (bytes > available) return DriveShortage{letter, bytes, available, first_path[letter]};
  }
  return std::nullopt;
}

namespace {

// What a database's data takes before any row: the pages a new database starts with.
constexpr std::int64_t kEmptyDataBytes = 328 * 8192;

std::int64_t rows_bytes(const ServerState& server, const Database& database) {
  std::int64_t bytes = 0;
  for (const auto& table : database.tables) {
    std::error_code error;
    auto size = std::filesystem::file_size(table_file(server.root, database, table), error);
    if (!error) bytes += static_cast<std::int64_t>(size);
  }
  return bytes;
}

// The size a file grows to, in KB, to hold `needed_kb`; nullopt when it may not grow.
std::optional<std::int64_t> grown_size_kb(const DatabaseFile& file, std::int64_t needed_kb,
                                          Release release) {
  std::int64_t size = file.size_kb;
  if (file.growth_percent) {
    if (*file.growth_percent <= 0) return std::nullopt;
    while (size < needed_kb) size += std::max<std::int64_t>(64, size * *file.growth_percent / 100);
    return size;
  }
  // Without FILEGROWTH a data file grows by 64 MB from 2016 on, by 1 MB before.
  std::int64_t step = file.growth_kb.value_or(release >= Release::v2016 ? 64 * 1024 : 1024);
  if (step <= 0) return std::nullopt;
  return size + (needed_kb - size + step - 1) / step * step;
}

}  // namespace

void make_room_for_rows(ServerState& server, Database& database, std::string_view object,
                        std::int64_t added_bytes) {
  DatabaseFile* primary = nullptr;
  for (auto& file : database.files)
    if (!file.is_log && primary == nullptr) primary = &file;
  if (primary == nullptr || primary->size_kb == 0) return;  // no size to keep to
  std::int64_t needed_kb =
      (kEmptyDataBytes + rows_bytes(server, database) + added_bytes + 1023) / 1024;
  if (needed_kb <= primary->size_kb) return;

  // SQL Server tells the client that the filegroup is full; why the growth failed (the cap,
  // the disk) goes to its error log only.
  auto full = [&] { fail(msg::filegroup_full(object, database.name)); };
  auto grown = grown_size_kb(*primary, needed_kb, server.release);
  if (!grown) full();
  std::vector<DatabaseFile> after = database.files;
  for (auto& file : after)
    if (file.logical_name == primary->logical_name) file.size_kb = *grown;
  if (over_cap(server, after)) full();
  if (auto letter = drive_of(primary->physical_name)) {
    auto free = server.disks.free_bytes(*letter, server.catalog);
    if (free && (*grown - primary->size_kb) * 1024 > *free) full();
  }
  primary->size_kb = *grown;
  server.persist();
}

}  // namespace standin::internal
