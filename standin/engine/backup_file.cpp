#include "standin/engine/backup_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "standin/engine/catalog_json.h"
#include "standin/engine/random_bits.h"

namespace standin::internal {

using nlohmann::json;

namespace {

constexpr std::uint32_t kMaxDescriptionBytes = 64u << 20;

json header_to_json(const BackupSetHeader& h) {
  return {{"name", h.name},
          {"description", h.description},
          {"user", h.user},
          {"server", h.server},
          {"database_created", h.database_created},
          {"started", h.started},
          {"finished", h.finished},
          {"copy_only", h.copy_only},
          {"set_guid", h.set_guid},
          {"family_guid", h.family_guid},
          {"file_guids", h.file_guids},
          {"software_version", {h.software_major, h.software_minor, h.software_build}},
          {"database_version", h.database_version}};
}

BackupSetHeader header_from_json(const json& in, std::size_t file_count) {
  BackupSetHeader header;
  header.name = in.at("name").get<std::string>();
  header.description = in.at("description").get<std::string>();
  header.user = in.at("user").get<std::string>();
  header.server = in.at("server").get<std::string>();
  header.database_created = in.at("database_created").get<std::string>();
  header.started = in.at("started").get<std::string>();
  header.finished = in.at("finished").get<std::string>();
  header.copy_only = in.at("copy_only").get<bool>();
  header.set_guid = in.at("set_guid").get<std::string>();
  header.family_guid = in.at("family_guid").get<std::string>();
  header.file_guids = in.at("file_guids").get<std::vector<std::string>>();
  if (header.file_guids.size() != file_count) throw std::invalid_argument("file GUIDs");
  if (in.contains("software_version")) {
    auto version = in.at("software_version").get<std::vector<int>>();
    if (version.size() != 3) throw std::invalid_argument("software version");
    header.software_major = version[0];
    header.software_minor = version[1];
    header.software_build = version[2];
    header.database_version = in.at("database_version").get<int>();
  }
  return header;
}

// Reads exactly `size` bytes at `offset`; false when the file ends first.
bool read_at(int fd, std::uint64_t offset, char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "read");
    if (n == 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

std::uint64_t little(const char* bytes, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

BackupSet set_from_json(const json& entry, std::uint64_t rows_at, std::uint64_t row_bytes) {
  BackupSet set;
  set.database = entry.at("database").get<std::string>();
  for (const auto& file : entry.at("files")) set.files.push_back(database_file_from_json(file));
  std::uint64_t offset = rows_at;
  for (const auto& table : entry.at("tables")) {
    BackupTable each{table_from_json(table), table.at("bytes").get<std::uint64_t>(), offset};
    if (each.bytes > row_bytes - (offset - rows_at)) throw std::invalid_argument("rows overrun");
    offset += each.bytes;
    set.tables.push_back(std::move(each));
  }
  if (offset != rows_at + row_bytes) throw std::invalid_argument("rows left over");
  set.header = header_from_json(entry.at("header"), set.files.size());
  bool has_data = false;
  for (const auto& file : set.files) has_data = has_data || !file.is_log;
  if (set.database.empty() || !has_data) throw std::invalid_argument("a set without a database");
  return set;
}

}  // namespace

std::uint64_t BackupSet::row_bytes() const {
  std::uint64_t bytes = 0;
  for (const auto& table : tables) bytes += table.bytes;
  return bytes;
}

std::optional<BackupMedia> read_media(int fd, MediaDamage* damage) {
  auto damaged = [&](MediaDamage kind) {
    if (damage != nullptr) *damage = kind;
    return std::nullopt;
  };
  struct stat status {};
  if (::fstat(fd, &status) != 0) throw std::system_error(errno, std::generic_category(), "stat");
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size == 0) return damaged(MediaDamage::Empty);
  std::string first(kBackupHeader.size(), '\0');
  if (!read_at(fd, 0, first.data(), first.size()) || first != kBackupHeader)
    return damaged(MediaDamage::NotOurs);
  BackupMedia media;
  std::uint64_t at = kBackupHeader.size();
  try {
    while (at < size) {
      char head[12];
      if (!read_at(fd, at, head, sizeof head)) return damaged(MediaDamage::CutShort);
      if (std::string_view(head, 4) != kSetMark) return damaged(MediaDamage::NotOurs);
      std::uint64_t row_bytes = little(head + 4, 8);
      std::uint64_t rows_at = at + sizeof head;
      if (row_bytes > size - rows_at) return damaged(MediaDamage::CutShort);
      char length[4];
      if (!read_at(fd, rows_at + row_bytes, length, sizeof length))
        return damaged(MediaDamage::CutShort);
      auto description_bytes = static_cast<std::uint32_t>(little(length, 4));
      std::uint64_t description_at = rows_at + row_bytes + sizeof length;
      if (description_bytes > kMaxDescriptionBytes) return damaged(MediaDamage::NotOurs);
      if (description_bytes > size - description_at) return damaged(MediaDamage::CutShort);
      std::string description(description_bytes, '\0');
      if (!read_at(fd, description_at, description.data(), description.size()))
        return damaged(MediaDamage::CutShort);
      media.sets.push_back(set_from_json(json::parse(description), rows_at, row_bytes));
      at = description_at + description_bytes;
    }
  } catch (const json::exception&) {
    return damaged(MediaDamage::NotOurs);
  } catch (const std::invalid_argument&) {
    return damaged(MediaDamage::NotOurs);
  }
  // Only the first line: the file ends where the first set should begin.
  if (media.sets.empty()) return damaged(MediaDamage::CutShort);
  media.end = at;
  return media;
}

std::string encode_set_description(const BackupSet& set) {
  json files = json::array();
  for (const auto& file : set.files) files.push_back(database_file_to_json(file));
  json tables = json::array();
  for (const auto& table : set.tables) {
    json each = table_to_json(table.table);
    each["bytes"] = table.bytes;
    tables.push_back(std::move(each));
  }
  std::string text = dump_json({{"database", set.database},
                                {"header", header_to_json(set.header)},
                                {"files", files},
                                {"tables", tables}});
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(text.size() >> (8 * i)));
  return out + text;
}

long pages_of(const BackupSet& set, const DatabaseFile& file) {
  if (file.is_log) return 2;
  const DatabaseFile* primary = nullptr;
  for (const auto& each : set.files)
    if (!each.is_log && primary == nullptr) primary = &each;
  if (primary != nullptr && primary->logical_name != file.logical_name) return 8;
  return 328 + static_cast<long>(set.tables.size()) * 2 + static_cast<long>(set.row_bytes() / 8192);
}

std::int64_t listed_size_kb(const BackupSet& set, const DatabaseFile& file) {
  // Files recorded before sizes were kept count as the stand-in always listed them.
  std::int64_t declared = file.size_kb > 0 ? file.size_kb : (file.is_log ? 8 : 12) * 1024;
  return std::max<std::int64_t>(std::int64_t{pages_of(set, file)} * 8, declared);
}

std::int64_t backup_size_of(const BackupSet& set) {
  std::int64_t bytes = 2 * 65536;  // the set's own header and trailer blocks
  for (const auto& file : set.files) bytes += std::int64_t{pages_of(set, file)} * 8192;
  return bytes;
}

std::string new_guid() {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string guid;
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) guid.push_back('-');
    guid.push_back(kDigits[random_bits() & 0x0F]);
  }
  return guid;
}

}  // namespace standin::internal
