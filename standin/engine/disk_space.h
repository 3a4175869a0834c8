// The server machine's drives as the stand-in plays them: which letters exist and how much
// room each has. The stand-in's own files are small, so space is counted in the sizes SQL
// Server would allocate: a database's files at their size, a backup at the data it holds.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "standin/engine/catalog.h"

namespace standin::internal {

// The drive letter of a Windows path ("D:\data" -> 'd'), nullopt for a path without one.
std::optional<char> drive_of(std::string_view windows_path);

class MachineDisks {
 public:
  MachineDisks() = default;
  // `drives`: lower-case letters, empty for every letter; `free_mb`: free space by letter at
  // start, a drive not named has room for everything.
  MachineDisks(std::string drives, const std::vector<std::pair<char, std::int64_t>>& free_mb);

  bool has_drive(char letter) const;
  // False only for a path on a drive the machine lacks.
  bool has_drive_of(std::string_view windows_path) const;

  // What the catalog holds when the server starts is in the free space given.
  void start(const Catalog& catalog);
  // Bytes free on a drive now; nullopt when it has room for everything.
  std::optional<std::int64_t> free_bytes(char letter, const Catalog& catalog) const;
  // The drives as master.dbo.xp_fixeddrives lists them: upper-case letter, MB free.
  std::vector<std::pair<char, std::int64_t>> fixed_drives(const Catalog& catalog) const;
  // A backup file now holds `bytes` (all its sets).
  void backup_written(std::string_view windows_path, std::int64_t bytes);
  std::int64_t backup_bytes(std::string_view windows_path) const;

 private:
  std::int64_t used_since_start(char letter, const Catalog& catalog) const;

  std::string drives_;
  std::map<char, std::int64_t> free_mb_;
  std::map<char, std::int64_t> allocated_at_start_;
  std::map<std::string, std::int64_t> backups_;  // by lower-case path
};

// Bytes a catalog's database files take on a drive.
std::int64_t allocated_bytes(const Catalog& catalog, char letter);

}  // namespace standin::internal
