#include "standin/engine/backup_file.h"

#include <stdexcept>

#include "standin/engine/catalog_json.h"

namespace standin::internal {

using nlohmann::json;

std::string encode_backup(const BackupMedia& media) {
  json sets = json::array();
  for (const auto& set : media.sets) {
    json files = json::array();
    for (const auto& file : set.files) files.push_back(database_file_to_json(file));
    json tables = json::array();
    for (const auto& table : set.tables) tables.push_back(table_to_json(table));
    sets.push_back({{"database", set.database}, {"files", files}, {"tables", tables}});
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
