// What the server keeps: logins, databases with their files, tables and rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/engine/engine.h"

namespace standin::internal {

// VarBinary appears in the system views (security identifiers), variables and CAST; tables
// cannot declare it.
enum class SqlType {
  Bit,
  TinyInt,
  SmallInt,
  Int,
  BigInt,
  Char,
  VarChar,
  NChar,
  NVarChar,
  VarBinary
};

std::optional<SqlType> sql_type_named(std::string_view name);  // "int", "nvarchar", "text" ...
std::string_view sql_type_name(SqlType type);
bool is_integer_type(SqlType type);

struct TableColumn {
  std::string name;
  SqlType type = SqlType::NVarChar;
  int length = 0;  // characters (n types) or bytes (char types); -1 for MAX; unused for numbers
  bool nullable = true;
  std::optional<Value> default_value;
};

struct Table {
  std::string name;
  int object_id = 0;
  std::vector<TableColumn> columns;
  // The rows of a system view, made up for one statement. A user table's rows live in its file
  // (table_store.h), never here.
  std::vector<std::vector<Value>> rows;

  std::optional<std::size_t> column_index(std::string_view column) const;
};

struct DatabaseFile {
  std::string logical_name;
  std::string physical_name;  // as the statement gave it, a Windows path
  bool is_log = false;
  // The size SQL Server would allocate for it, in KB; 0 for a file recorded before sizes were
  // kept. The stand-in's own file is small whatever this says.
  std::int64_t size_kb = 0;
  // FILEGROWTH: a size in KB or a percentage; neither given, the release's default.
  std::optional<std::int64_t> growth_kb;
  std::optional<std::int64_t> growth_percent;
};

struct Database {
  std::string name;
  int dbid = 0;
  std::string owner_sid;  // the login that created or restored it, as sys.databases.owner_sid
  std::string created;    // "2019-09-24 13:48:23.000"
  std::string storage;    // the folder of its tables' rows (table_store.h)
  // A restore was cut off (its client went away): the database is "in the middle of a
  // restore", holds nothing usable, and can only be dropped or restored over.
  bool restoring = false;
  std::vector<DatabaseFile> files;
  std::vector<Table> tables;

  Table* find_table(std::string_view table);
  const Table* find_table(std::string_view table) const;
  const DatabaseFile* primary_data_file() const;
};

struct Login {
  std::string name;
  std::string password;
  std::string default_database = "master";
  std::vector<std::string> server_roles;  // "sysadmin", "dbcreator" ...
  std::string sid;                        // security identifier, raw bytes; sa's is 0x01
  bool windows = false;   // a Windows account (CREATE LOGIN ... FROM WINDOWS): no password here
  bool disabled = false;  // ALTER LOGIN ... DISABLE: it cannot log in
  // The Windows password policy (CHECK_POLICY) and expiration (CHECK_EXPIRATION) apply to it.
  bool check_policy = false;
  bool check_expiration = false;

  bool in_role(std::string_view role) const;
};

struct Catalog {
  std::vector<Login> logins;
  std::vector<Database> databases;
  int next_object_id = 1000;

  Login* find_login(std::string_view name);
  const Login* find_login(std::string_view name) const;
  Database* find_database(std::string_view name);
  const Database* find_database(std::string_view name) const;
  const Database* find_database(int dbid) const;
  const Login* find_login_by_sid(std::string_view sid) const;
  int free_dbid() const;  // the lowest unused id from 5 on
  // The databases the login with `sid` owns, in catalog order.
  std::vector<std::string> databases_owned_by(std::string_view sid) const;

  // A catalog for a server that has just been set up: the four system databases and sa.
  static Catalog fresh(const std::string& sa_password);
};

bool is_system_database(std::string_view name);
// sysadmin, serveradmin, securityadmin ... (not public, which every login is in).
bool is_fixed_server_role(std::string_view role);

inline constexpr std::string_view kSaSid = "\x01";
// A new SQL login's security identifier: 16 random bytes, as SQL Server gives one.
std::string new_login_sid();
// A Windows account's security identifier, as a domain hands them out (S-1-5-21-...-RID).
std::string new_windows_sid();
// The local time as datetime text, "2019-09-24 13:48:23.000".
std::string datetime_now();

// Where SQL Server keeps files when the statement names no place.
inline constexpr std::string_view kDefaultDataFolder =
    "C:\\Program Files\\Microsoft SQL Server\\MSSQL15.MSSQLSERVER\\MSSQL\\DATA";
inline constexpr std::string_view kDefaultBackupFolder =
    "C:\\Program Files\\Microsoft SQL Server\\MSSQL15.MSSQLSERVER\\MSSQL\\Backup";

}  // namespace standin::internal
