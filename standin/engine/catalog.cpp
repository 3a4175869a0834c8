#include "standin/engine/catalog.h"

#include <algorithm>
#include <ctime>

#include "standin/engine/random_bits.h"
#include "standin/engine/text_util.h"

namespace standin::internal {

namespace {
struct TypeEntry {
  std::string_view name;
  SqlType type;
};
constexpr TypeEntry kTypes[] = {
    {"bit", SqlType::Bit},           {"tinyint", SqlType::TinyInt},
    {"smallint", SqlType::SmallInt}, {"int", SqlType::Int},
    {"integer", SqlType::Int},       {"bigint", SqlType::BigInt},
    {"char", SqlType::Char},         {"varchar", SqlType::VarChar},
    {"text", SqlType::VarChar},      {"nchar", SqlType::NChar},
    {"nvarchar", SqlType::NVarChar}, {"ntext", SqlType::NVarChar},
    {"sysname", SqlType::NVarChar},  {"varbinary", SqlType::VarBinary},
};
}  // namespace

std::optional<SqlType> sql_type_named(std::string_view name) {
  for (const auto& entry : kTypes)
    if (iequals(entry.name, name)) return entry.type;
  return std::nullopt;
}

std::string_view sql_type_name(SqlType type) {
  for (const auto& entry : kTypes)
    if (entry.type == type) return entry.name;
  return "int";
}

bool is_integer_type(SqlType type) {
  return type == SqlType::Bit || type == SqlType::TinyInt || type == SqlType::SmallInt ||
         type == SqlType::Int || type == SqlType::BigInt;
}

std::optional<std::size_t> Table::column_index(std::string_view column) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (iequals(columns[i].name, column)) return i;
  return std::nullopt;
}

Table* Database::find_table(std::string_view table) {
  for (auto& each : tables)
    if (iequals(each.name, table)) return &each;
  return nullptr;
}

const Table* Database::find_table(std::string_view table) const {
  return const_cast<Database*>(this)->find_table(table);
}

const DatabaseFile* Database::primary_data_file() const {
  for (const auto& file : files)
    if (!file.is_log) return &file;
  return nullptr;
}

bool Login::in_role(std::string_view role) const {
  return std::any_of(server_roles.begin(), server_roles.end(),
                     [&](const std::string& each) { return iequals(each, role); });
}

Login* Catalog::find_login(std::string_view name) {
  for (auto& login : logins)
    if (iequals(login.name, name)) return &login;
  return nullptr;
}

const Login* Catalog::find_login(std::string_view name) const {
  return const_cast<Catalog*>(this)->find_login(name);
}

Database* Catalog::find_database(std::string_view name) {
  for (auto& database : databases)
    if (iequals(database.name, name)) return &database;
  return nullptr;
}

const Database* Catalog::find_database(std::string_view name) const {
  return const_cast<Catalog*>(this)->find_database(name);
}

const Database* Catalog::find_database(int dbid) const {
  for (const auto& database : databases)
    if (database.dbid == dbid) return &database;
  return nullptr;
}

const Login* Catalog::find_login_by_sid(std::string_view sid) const {
  for (const auto& login : logins)
    if (login.sid == sid) return &login;
  return nullptr;
}

std::vector<std::string> Catalog::databases_owned_by(std::string_view sid) const {
  std::vector<std::string> names;
  for (const auto& database : databases)
    if (database.owner_sid == sid) names.push_back(database.name);
  return names;
}

int Catalog::free_dbid() const {
  int dbid = 5;
  while (find_database(dbid) != nullptr) ++dbid;
  return dbid;
}

Catalog Catalog::fresh(const std::string& sa_password) {
  struct SystemDatabase {
    const char* name;
    const char* data_logical;
    const char* data_file;
    const char* log_logical;
    const char* log_file;
  };
  static constexpr SystemDatabase kSystem[] = {
      {"master", "master", "master.mdf", "mastlog", "mastlog.ldf"},
      {"tempdb", "tempdev", "tempdb.mdf", "templog", "templog.ldf"},
      {"model", "modeldev", "model.mdf", "modellog", "modellog.ldf"},
      {"msdb", "MSDBData", "MSDBData.mdf", "MSDBLog", "MSDBLog.ldf"},
  };
  Catalog catalog;
  const std::string folder = std::string(kDefaultDataFolder) + "\\";
  int dbid = 1;
  for (const auto& system : kSystem) {
    Database database;
    database.name = system.name;
    database.dbid = dbid++;
    database.files.push_back({system.data_logical, folder + system.data_file, false});
    database.files.push_back({system.log_logical, folder + system.log_file, true});
    database.owner_sid = std::string(kSaSid);
    database.created = datetime_now();
    database.storage = system.name;
    catalog.databases.push_back(std::move(database));
  }
  catalog.logins.push_back({"sa", sa_password, "master", {"sysadmin"}, std::string(kSaSid)});
  return catalog;
}

std::string new_login_sid() {
  std::string sid;
  for (int i = 0; i < 16; ++i) sid.push_back(static_cast<char>(random_bits() & 0xFF));
  return sid;
}

std::string new_windows_sid() {
  std::string sid("\x01\x05\x00\x00\x00\x00\x00\x05\x15\x00\x00\x00", 12);
  for (int i = 0; i < 12; ++i) sid.push_back(static_cast<char>(random_bits() & 0xFF));
  std::uint32_t rid = 1000 + static_cast<std::uint32_t>(random_bits() % 100000);
  for (int i = 0; i < 4; ++i) sid.push_back(static_cast<char>((rid >> (8 * i)) & 0xFF));
  return sid;
}

std::string datetime_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S.000", &local);
  return text;
}

bool is_system_database(std::string_view name) {
  return iequals(name, "master") || iequals(name, "tempdb") || iequals(name, "model") ||
         iequals(name, "msdb");
}

bool is_fixed_server_role(std::string_view role) {
  static constexpr std::string_view kRoles[] = {"sysadmin",     "serveradmin", "securityadmin",
                                                "processadmin", "setupadmin",  "bulkadmin",
                                                "diskadmin",    "dbcreator"};
  return std::any_of(std::begin(kRoles), std::end(kRoles),
                     [&](std::string_view each) { return iequals(each, role); });
}

}  // namespace standin::internal
