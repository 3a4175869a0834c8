// The stand-in's own backup format: a first line that says what the file is, then one entry
// per backup set (BACKUP without INIT appends a set, as SQL Server does). A set is "SET ", the
// length of its rows (u64 little-endian), its tables' rows one table after the other, each as
// that table's file holds them (row_format.h), then the length of its description (u32) and
// the description as JSON: the database's name, the set's header, its files (logical and
// physical names) and its tables with their columns and the length of their rows. The rows
// come first so that BACKUP streams them out as it reads them, and a description that is
// missing or cut short shows a set that was never finished.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/engine/catalog.h"

namespace standin::internal {

inline constexpr std::string_view kBackupHeader = "DB_INSTALL_POS STAND-IN BACKUP 2\n";
inline constexpr std::string_view kSetMark = "SET ";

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
  std::string family_guid;              // uniqueidentifier text
  std::vector<std::string> file_guids;  // one per file, in file order
  // The release that wrote it; sets written before the stand-in kept it came from 2019.
  int software_major = 15;
  int software_minor = 0;
  int software_build = 2000;
  int database_version = 904;
};

struct BackupTable {
  Table table;  // name, object id and columns
  std::uint64_t bytes = 0;
  std::uint64_t offset = 0;  // where its rows start in the backup file
};

struct BackupSet {
  std::string database;
  std::vector<DatabaseFile> files;
  std::vector<BackupTable> tables;
  BackupSetHeader header;

  std::uint64_t row_bytes() const;
};

struct BackupMedia {
  std::vector<BackupSet> sets;
  std::uint64_t end = 0;  // the length of the file's whole sets
};

// Why a file holds no readable media.
enum class MediaDamage {
  NotOurs,   // not a backup of ours, or its description is garbled
  Empty,     // no bytes at all
  CutShort,  // a backup that ends before its last set does
};

// The sets of a backup file, their rows left where they are. nullopt when the file is not a
// backup of ours or is damaged, saying why in `damage` when given. Throws std::system_error on
// a read error.
std::optional<BackupMedia> read_media(int fd, MediaDamage* damage = nullptr);

// The description that ends a set (its length included).
std::string encode_set_description(const BackupSet& set);

// Pages a set counts for each of its files, as BACKUP and RESTORE report them.
long pages_of(const BackupSet& set, const DatabaseFile& file);
// A file's size as RESTORE FILELISTONLY lists it and RESTORE allocates it, in KB: what the
// source database's file was, at least its pages.
std::int64_t listed_size_kb(const BackupSet& set, const DatabaseFile& file);

// The bytes a set takes on its media, as RESTORE HEADERONLY's BackupSize and the free space of
// the backup's drive count them.
std::int64_t backup_size_of(const BackupSet& set);

// A fresh uniqueidentifier as text, "6F9619FF-8B86-D011-B42D-00C04FC964FF".
std::string new_guid();

}  // namespace standin::internal
