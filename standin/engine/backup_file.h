// The stand-in's own backup format: a first line that says what the file is, then JSON with
// one entry per backup set (BACKUP without INIT appends a set, as SQL Server does), each with
// the database's name, its files (logical and physical names) and its tables with their rows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/engine/catalog.h"

namespace standin::internal {

inline constexpr std::string_view kBackupHeader = "DB_INSTALL_POS STAND-IN BACKUP 1\n";

struct BackupSet {
  std::string database;
  std::vector<DatabaseFile> files;
  std::vector<Table> tables;
};

struct BackupMedia {
  std::vector<BackupSet> sets;
};

std::string encode_backup(const BackupMedia& media);
// nullopt when the content is not a backup of ours or is damaged.
std::optional<BackupMedia> decode_backup(std::string_view content);

// Pages a set counts for each of its files, as BACKUP and RESTORE report them.
long pages_of(const BackupSet& set, const DatabaseFile& file);

}  // namespace standin::internal
