#include "standin/engine/disk_space.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "standin/engine/text_util.h"

namespace standin::internal {

namespace {
// What xp_fixeddrives shows for a drive whose free space was not given: room for everything,
// as a large disk would show it.
constexpr std::int64_t kRoomyDriveMb = 512000;
constexpr std::int64_t kBytesPerMb = 1024 * 1024;

char lower_letter(char letter) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
}
}  // namespace

std::optional<char> drive_of(std::string_view windows_path) {
  if (windows_path.size() < 2 || windows_path[1] != ':' ||
      !std::isalpha(static_cast<unsigned char>(windows_path[0])))
    return std::nullopt;
  return lower_letter(windows_path[0]);
}

std::int64_t allocated_bytes(const Catalog& catalog, char letter) {
  std::int64_t bytes = 0;
  for (const auto& database : catalog.databases)
    for (const auto& file : database.files)
      if (drive_of(file.physical_name) == letter) bytes += file.size_kb * 1024;
  return bytes;
}

MachineDisks::MachineDisks(std::string drives,
                           const std::vector<std::pair<char, std::int64_t>>& free_mb)
    : drives_(std::move(drives)) {
  for (char& letter : drives_) letter = lower_letter(letter);
  for (const auto& [letter, mb] : free_mb) free_mb_[lower_letter(letter)] = mb;
}

bool MachineDisks::has_drive(char letter) const {
  return drives_.empty() || drives_.find(lower_letter(letter)) != std::string::npos;
}

bool MachineDisks::has_drive_of(std::string_view windows_path) const {
  auto letter = drive_of(windows_path);
  return !letter || has_drive(*letter);
}

void MachineDisks::start(const Catalog& catalog) {
  allocated_at_start_.clear();
  for (char letter = 'a'; letter <= 'z'; ++letter)
    allocated_at_start_[letter] = allocated_bytes(catalog, letter);
}

std::int64_t MachineDisks::used_since_start(char letter, const Catalog& catalog) const {
  auto at_start = allocated_at_start_.find(letter);
  std::int64_t used = allocated_bytes(catalog, letter) -
                      (at_start == allocated_at_start_.end() ? 0 : at_start->second);
  for (const auto& [path, bytes] : backups_)
    if (drive_of(path) == letter) used += bytes;
  return used;
}

std::optional<std::int64_t> MachineDisks::free_bytes(char letter, const Catalog& catalog) const {
  letter = lower_letter(letter);
  auto given = free_mb_.find(letter);
  if (given == free_mb_.end()) return std::nullopt;
  return std::max<std::int64_t>(0, given->second * kBytesPerMb - used_since_start(letter, catalog));
}

std::vector<std::pair<char, std::int64_t>> MachineDisks::fixed_drives(
    const Catalog& catalog) const {
  std::set<char> letters(drives_.begin(), drives_.end());
  if (drives_.empty()) {
    letters.insert('c');  // every letter may be used, but a machine shows the disks it has
    for (const auto& [letter, mb] : free_mb_) letters.insert(letter);
  }
  std::vector<std::pair<char, std::int64_t>> drives;
  for (char letter : letters) {
    auto free = free_bytes(letter, catalog);
    std::int64_t mb = free
                          ? *free / kBytesPerMb
                          : std::max<std::int64_t>(
                                0, kRoomyDriveMb - used_since_start(letter, catalog) / kBytesPerMb);
    drives.emplace_back(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))), mb);
  }
  return drives;
}

void MachineDisks::backup_written(std::string_view windows_path, std::int64_t bytes) {
  backups_[to_lower_ascii(windows_path)] = bytes;
}

std::int64_t MachineDisks::backup_bytes(std::string_view windows_path) const {
  auto found = backups_.find(to_lower_ascii(windows_path));
  return found == backups_.end() ? 0 : found->second;
}

}  // namespace standin::internal
