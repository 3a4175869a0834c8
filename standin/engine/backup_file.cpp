#include "standin/engine/backup_file.h"

#include <mutex>
#include <random>
#include <stdexcept>

#include "standin/engine/catalog_json.h"

namespace standin::internal {

using nlohmann::json;

namespace {

// Sets written before headers were kept read with made-up values.
BackupSetHeader header_from_json(const json& in, std::size_t file_count) {
  BackupSetHeader header;
  header.name = in.value("name", "");
  header.description = in.value("description", "");
  header.user = in.value("user", "sa");
  header.server = in.value("server", "");
  header.database_created = in.value("database_created", "2019-09-24 13:48:23.000");
  header.started = in.value("started", header.database_created);
  header.finished = in.value("finished", header.started);
  header.copy_only = in.value("copy_only", false);
  header.set_guid = in.value("set_guid", new_guid());
  header.family_guid = in.value("family_guid", new_guid());
  header.file_guids = in.value("file_guids", std::vector<std::string>{});
  while (header.file_guids.size() < file_count) header.file_guids.push_back(new_guid());
  return header;
}

}  // namespace

std::string new_guid() {
  static std::mt19937_64 generator{std::random_device{}()};
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string guid;
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) guid.push_back('-');
    guid.push_back(kDigits[generator() & 0x0F]);
  }
  return guid;
}

std::string encode_backup(const BackupMedia& media) {
  json sets = json::array();
  for (const auto& set : media.sets) {
    json files = json::array();
    for (const auto& file : set.files) files.push_back(database_file_to_json(file));
    json tables = json::array();
    for (const auto& table : set.tables) tables.push_back(table_to_json(table));
    const BackupSetHeader& h = set.header;
    json header = {{"name", h.name},
                   {"description", h.description},
                   {"user", h.user},
                   {"server", h.server},
                   {"database_created", h.database_created},
                   {"started", h.started},
                   {"finished", h.finished},
                   {"copy_only", h.copy_only},
                   {"set_guid", h.set_guid},
                   {"family_guid", h.family_guid},
                   {"file_guids", h.file_guids}};
    sets.push_back(
        {{"database", set.database}, {"header", header}, {"files", files}, {"tables", tables}});
  }
  return std::string(kBackupHeader) + dump_json({{"sets", sets}}) + "\n";
}

std::optional<BackupMedia> decode_backup(std::string_view content) {
  if (content.substr(0, kBackupHeader.size()) != kBackupHeader) return std::nullopt;
  try {
    json document = json::parse(content.substr(kBackupHeader.size()));
    BackupMedia media;
    for (const auto& entry : document.at("sets")) {
      BackupSet set;
      set.database = entry.at("database").get<std::string>();
      for (const auto& file : entry.at("files")) set.files.push_back(database_file_from_json(file));
      for (const auto& table : entry.at("tables")) set.tables.push_back(table_from_json(table));
      set.header = header_from_json(entry.value("header", json::object()), set.files.size());
      bool has_data = false;
      for (const auto& file : set.files) has_data = has_data || !file.is_log;
      if (set.database.empty() || !has_data)
        throw std::invalid_argument("a set without a database");
      media.sets.push_back(std::move(set));
    }
    if (media.sets.empty()) return std::nullopt;
    return media;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

long pages_of(const BackupSet& set, const DatabaseFile& file) {
  if (file.is_log) return 2;
  const DatabaseFile* primary = nullptr;
  for (const auto& each : set.files)
    if (!each.is_log && primary == nullptr) primary = &each;
  if (primary != nullptr && primary->logical_name != file.logical_name) return 8;
  std::size_t bytes = 0;
  for (const auto& table : set.tables) bytes += dump_json(table_to_json(table)).size();
  return 328 + static_cast<long>(set.tables.size()) * 2 + static_cast<long>(bytes / 8192);
}

}  // namespace standin::internal
