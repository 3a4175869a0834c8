#include "standin/engine/database_limits.h"

#include <map>

#include "standin/engine/file_messages.h"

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

}  // namespace standin::internal
