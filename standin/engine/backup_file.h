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

// What RESTORE HEADERONLY and FILELISTONLY tell about a set besides its files.
struct BackupSetHeader {
  std::string name;         // NAME =; empty for NULL
  std::string description;  // DESCRIPTION =; empty for NULL
  std::string user;         // the login that made it
  std::string server;
  std::string database_created;  // datetime text
  std::string started;           // datetime text
  std::string finished;          // datetime text
  bool copy_only = false;
  std::string set_guid;                 // uniqueidentifier text
  std::string family_guid;              // the database's, kept across its backups
  std::vector<std::string> file_guids;  // one per file, in file order
};

struct BackupSet {
  std::string database;
  std::vector<DatabaseFile> files;
  std::vector<Table> tables;
  BackupSetHeader header;
};

struct BackupMedia {
  std::vector<BackupSet> sets;
};

std::string encode_backup(const BackupMedia& media);
// nullopt when the content is not a backup of ours or is damaged.
std::optional<BackupMedia> decode_backup(std::string_view content);

// Pages a set counts for each of its files, as BACKUP and RESTORE report them.
long pages_of(const BackupSet& set, const DatabaseFile& file);

// A fresh uniqueidentifier as text, "6F9619FF-8B86-D011-B42D-00C04FC964FF".
std::string new_guid();

}  // namespace standin::internal
