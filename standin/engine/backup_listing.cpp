#include "standin/engine/backup_listing.h"

namespace standin::internal {

namespace {

using Int = std::int64_t;
using Type = Column::Type;

Column column(const char* name, Type type, bool nullable = false, int length = 0) {
  Column out;
  out.name = name;
  out.type = type;
  out.nullable = nullable;
  out.max_chars = length;
  return out;
}
Column text(const char* name, int length, bool nullable = false) {
  return column(name, Type::NVarChar, nullable, length);
}
Column numeric(const char* name, int precision, bool nullable = false) {
  Column out = column(name, Type::Numeric, nullable);
  out.precision = precision;
  return out;
}
Value text_or_null(const std::string& text) {
  if (text.empty()) return std::monostate{};
  return text;
}

constexpr Int kUnlimitedDataBytes = 35184372080640;  // MaxSize of a data file with no limit
constexpr Int kUnlimitedLogBytes = 2199023255552;    // and of a log file (2 TB)
constexpr Int kPageBytes = 8192;
constexpr char kNoGuid[] = "00000000-0000-0000-0000-000000000000";

// The columns a release does not have yet are marked by the first release that has them (the
// statements' pages for each release list them); for_release() leaves them out.
Release added_in(const Column& column) {
  static const std::pair<const char*, Release> kAdded[] = {
      {"TDEThumbprint", Release::v2008},
      {"SnapshotURL", Release::v2016},
      {"CompressedBackupSize", Release::v2008},
      {"Containment", Release::v2012},
      {"KeyAlgorithm", Release::v2014},
      {"EncryptorThumbprint", Release::v2014},
      {"EncryptorType", Release::v2014},
      {"LastValidRestoreTime", Release::v2022},
      {"TimeZone", Release::v2022},
      {"CompressionAlgorithm", Release::v2022}};
  for (const auto& [name, release] : kAdded)
    if (column.name == name) return release;
  return Release::v2005;
}
ResultSet for_release(ResultSet all, Release server) {
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < all.columns.size(); ++i)
    if (added_in(all.columns[i]) <= server) kept.push_back(i);
  ResultSet result;
  for (std::size_t i : kept) result.columns.push_back(all.columns[i]);
  for (auto& row : all.rows) {
    std::vector<Value> values;
    for (std::size_t i : kept) values.push_back(std::move(row[i]));
    result.rows.push_back(std::move(values));
  }
  return result;
}

// Log sequence numbers as a small server would have them: one per set position.
Int lsn(Int position, Int step) { return (37 + position) * 1000000000000000 + step * 100000 + 1; }

}  // namespace

ResultSet file_list(const BackupSet& set, Release server) {
  ResultSet result;
  result.columns = {text("LogicalName", 128),
                    text("PhysicalName", 260),
                    column("Type", Type::Char, false, 1),
                    text("FileGroupName", 128, true),
                    numeric("Size", 20),
                    numeric("MaxSize", 20),
                    column("FileID", Type::BigInt),
                    numeric("CreateLSN", 25),
                    numeric("DropLSN", 25, true),
                    column("UniqueID", Type::UniqueIdentifier),
                    numeric("ReadOnlyLSN", 25, true),
                    numeric("ReadWriteLSN", 25, true),
                    column("BackupSizeInBytes", Type::BigInt),
                    column("SourceBlockSize", Type::Int),
                    column("FileGroupID", Type::Int),
                    column("LogGroupGUID", Type::UniqueIdentifier, true),
                    numeric("DifferentialBaseLSN", 25, true),
                    column("DifferentialBaseGUID", Type::UniqueIdentifier, true),
                    column("IsReadOnly", Type::Bit),
                    column("IsPresent", Type::Bit),
                    column("TDEThumbprint", Type::VarBinary, true, 32),
                    text("SnapshotURL", 360, true)};
  for (std::size_t i = 0; i < set.files.size(); ++i) {
    const DatabaseFile& file = set.files[i];
    Int pages = pages_of(set, file);
    Int size = listed_size_kb(set, file) * 1024;
    std::string guid = i < set.header.file_guids.size() ? set.header.file_guids[i] : kNoGuid;
    result.rows.push_back({file.logical_name,
                           file.physical_name,
                           std::string(file.is_log ? "L" : "D"),
                           file.is_log ? Value() : Value(std::string("PRIMARY")),
                           size,
                           file.is_log ? kUnlimitedLogBytes : kUnlimitedDataBytes,
                           static_cast<Int>(i + 1),
                           Int{0},
                           Value(),
                           guid,
                           Int{0},
                           Int{0},
                           file.is_log ? Int{0} : pages * kPageBytes,
                           Int{4096},
                           Int{file.is_log ? 0 : 1},
                           Value(),
                           Int{0},
                           std::string(kNoGuid),
                           Int{0},
                           Int{1},
                           Value(),
                           Value()});
  }
  return for_release(std::move(result), server);
}

ResultSet header_list(const BackupMedia& media, const std::string& server_name, Release server,
                      std::optional<int> only) {
  ResultSet result;
  result.columns = {text("BackupName", 128, true),
                    text("BackupDescription", 255, true),
                    column("BackupType", Type::SmallInt),
                    column("ExpirationDate", Type::DateTime, true),
                    column("Compressed", Type::Bit),
                    column("Position", Type::SmallInt),
                    column("DeviceType", Type::TinyInt),
                    text("UserName", 128),
                    text("ServerName", 128),
                    text("DatabaseName", 128),
                    column("DatabaseVersion", Type::Int),
                    column("DatabaseCreationDate", Type::DateTime),
                    numeric("BackupSize", 20),
                    numeric("FirstLSN", 25),
                    numeric("LastLSN", 25),
                    numeric("CheckpointLSN", 25),
                    numeric("DatabaseBackupLSN", 25),
                    column("BackupStartDate", Type::DateTime),
                    column("BackupFinishDate", Type::DateTime),
                    column("SortOrder", Type::SmallInt),
                    column("CodePage", Type::SmallInt),
                    column("UnicodeLocaleId", Type::Int),
                    column("UnicodeComparisonStyle", Type::Int),
                    column("CompatibilityLevel", Type::TinyInt),
                    column("SoftwareVendorId", Type::Int),
                    column("SoftwareVersionMajor", Type::Int),
                    column("SoftwareVersionMinor", Type::Int),
                    column("SoftwareVersionBuild", Type::Int),
                    text("MachineName", 128),
                    column("Flags", Type::Int),
                    column("BindingID", Type::UniqueIdentifier),
                    column("RecoveryForkID", Type::UniqueIdentifier),
                    text("Collation", 128),
                    column("FamilyGUID", Type::UniqueIdentifier),
                    column("HasBulkLoggedData", Type::Bit),
                    column("IsSnapshot", Type::Bit),
                    column("IsReadOnly", Type::Bit),
                    column("IsSingleUser", Type::Bit),
                    column("HasBackupChecksums", Type::Bit),
                    column("IsDamaged", Type::Bit),
                    column("BeginsLogChain", Type::Bit),
                    column("HasIncompleteMetaData", Type::Bit),
                    column("IsForceOffline", Type::Bit),
                    column("IsCopyOnly", Type::Bit),
                    column("FirstRecoveryForkID", Type::UniqueIdentifier),
                    numeric("ForkPointLSN", 25, true),
                    text("RecoveryModel", 60),
                    numeric("DifferentialBaseLSN", 25, true),
                    column("DifferentialBaseGUID", Type::UniqueIdentifier, true),
                    text("BackupTypeDescription", 60),
                    column("BackupSetGUID", Type::UniqueIdentifier, true),
                    column("CompressedBackupSize", Type::BigInt),
                    column("Containment", Type::TinyInt),
                    text("KeyAlgorithm", 32, true),
                    column("EncryptorThumbprint", Type::VarBinary, true, 20),
                    text("EncryptorType", 32, true),
                    column("LastValidRestoreTime", Type::DateTime, true),
                    text("TimeZone", 32, true),
                    text("CompressionAlgorithm", 32, true)};
  Int position = 1;
  for (const auto& set : media.sets) {
    if (only && position != *only) {
      ++position;
      continue;
    }
    const BackupSetHeader& h = set.header;
    Int bytes = backup_size_of(set);
    Int first = lsn(position, 1), last = lsn(position, 9);
    result.rows.push_back({text_or_null(h.name),
                           text_or_null(h.description),
                           Int{1},
                           Value(),
                           Int{0},
                           position,
                           Int{2},
                           h.user,
                           h.server.empty() ? server_name : h.server,
                           set.database,
                           Int{h.database_version},
                           h.database_created,
                           bytes,
                           first,
                           last,
                           first,
                           Int{0},
                           h.started,
                           h.finished,
                           Int{0},
                           Int{0},
                           Int{2052},
                           Int{196609},
                           Int{h.software_major * 10},
                           Int{4608},
                           Int{h.software_major},
                           Int{h.software_minor},
                           Int{h.software_build},
                           h.server.empty() ? server_name : h.server,
                           Int{512},
                           h.family_guid,
                           h.family_guid,
                           std::string("Chinese_PRC_CI_AS"),
                           h.family_guid,
                           Int{0},
                           Int{0},
                           Int{0},
                           Int{0},
                           Int{0},
                           Int{0},
                           Int{0},
                           Int{0},
                           Int{0},
                           Int{h.copy_only ? 1 : 0},
                           h.family_guid,
                           Value(),
                           std::string("FULL"),
                           Value(),
                           Value(),
                           std::string("Database"),
                           h.set_guid,
                           bytes,
                           Int{0},
                           Value(),
                           Value(),
                           Value(),
                           Value(),
                           Value(),
                           Value()});
    ++position;
  }
  return for_release(std::move(result), server);
}

}  // namespace standin::internal
