#include "standin/engine/system_views.h"

#include <algorithm>
#include <cstdio>

#include "standin/engine/database_limits.h"
#include "standin/engine/text_util.h"

namespace standin::internal {

namespace {

class ViewBuilder {
 public:
  ViewBuilder& number(const char* name) {
    table_.columns.push_back({name, SqlType::Int, 0, false, std::nullopt});
    return *this;
  }
  ViewBuilder& binary(const char* name, int length = 85) {
    table_.columns.push_back({name, SqlType::VarBinary, length, true, std::nullopt});
    return *this;
  }
  ViewBuilder& text(const char* name, int length = 128) {
    table_.columns.push_back({name, SqlType::NVarChar, length, true, std::nullopt});
    return *this;
  }
  void row(std::vector<Value> values) { table_.rows.push_back(std::move(values)); }
  Table take(std::string_view name) {
    table_.name = std::string(name);
    return std::move(table_);
  }

 private:
  Table table_;
};

using Int = std::int64_t;

Table sysdatabases(const ExecContext& context, std::string_view name) {
  ViewBuilder view;
  view.text("name")
      .number("dbid")
      .binary("sid")
      .number("mode")
      .number("status")
      .text("filename", 260)
      .number("cmptlevel")
      .text("crdate", 23);  // datetime, as its text: when it was created or last restored
  for (const auto& database : context.server.catalog.databases) {
    const DatabaseFile* file = database.primary_data_file();
    // Status bit 32: "loading", as SQL Server shows a database in the middle of a restore.
    view.row({database.name, Int{database.dbid}, Bytes{database.owner_sid}, Int{0},
              Int{database.restoring ? 65576 : 65544},
              file ? Value(file->physical_name) : Value(std::monostate{}), Int{150},
              database.created});
  }
  return view.take(name);
}

Table sys_databases(const ExecContext& context, std::string_view name) {
  ViewBuilder view;
  view.text("name")
      .number("database_id")
      .binary("owner_sid")
      .text("state_desc", 60)
      .text("user_access_desc", 60)
      .number("compatibility_level")
      .text("collation_name");
  for (const auto& database : context.server.catalog.databases)
    view.row({database.name, Int{database.dbid}, Bytes{database.owner_sid},
              std::string(database.restoring ? "RESTORING" : "ONLINE"), std::string("MULTI_USER"),
              Int{150}, std::string("Chinese_PRC_CI_AS")});
  return view.take(name);
}

Table sysprocesses(const ExecContext& context, std::string_view name) {
  ViewBuilder view;
  view.number("spid")
      .number("kpid")
      .number("blocked")
      .number("dbid")
      .text("status", 30)
      .text("hostname")
      .text("program_name")
      .text("cmd", 16)
      .text("loginame")
      .text("login_time", 23);  // datetime, as its text
  // Without VIEW SERVER STATE (sysadmin has it) a login sees its own session only.
  bool all = context.server.is_sysadmin(context.session.login);
  for (const auto& [spid, process] : context.server.processes) {
    if (!all && spid != context.session.spid) continue;
    const Database* database = context.server.catalog.find_database(process.database);
    bool running = spid == context.session.spid;
    view.row({Int{spid}, Int{0}, Int{0}, Int{database ? database->dbid : 0},
              std::string(running ? "runnable" : "sleeping"), process.host, process.program,
              std::string(running ? "SELECT" : "AWAITING COMMAND"), process.login,
              process.login_time});
  }
  return view.take(name);
}

// SQL Server keeps the first 32 characters of an application lock's name and a hash of all
// of it; the principal is public (0) or dbo (1).
std::string application_resource_description(const ApplicationLockKey& key) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : key.resource) hash = (hash ^ c) * 16777619u;
  std::string shown;
  std::size_t characters = 0;
  for (char c : key.resource) {
    bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    if (!continuation && characters++ == 32) break;
    shown.push_back(c);
  }
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(hash));
  return std::string(key.principal == "dbo" ? "1" : "0") + ":[" + shown + "]:(" + hex + ")";
}

// The lock manager's requests; the stand-in knows application locks only.
Table dm_tran_locks(const ExecContext& context, std::string_view name) {
  ViewBuilder view;
  view.text("resource_type", 60)
      .text("resource_subtype", 60)
      .number("resource_database_id")
      .text("resource_description", 256)
      .number("resource_associated_entity_id")
      .text("request_mode", 60)
      .text("request_type", 60)
      .text("request_status", 60)
      .number("request_reference_count")
      .number("request_session_id")
      .text("request_owner_type", 60);
  // Without VIEW SERVER STATE (sysadmin has it) a login sees its own session's requests.
  bool all = context.server.is_sysadmin(context.session.login);
  for (const auto& request : context.server.application_locks.requests()) {
    if (!all && request.spid != context.session.spid) continue;
    bool granted = request.waiting_for == LockMode::NoLock;
    LockMode mode = granted ? request.granted : request.waiting_for;
    std::string status = granted ? "GRANT" : request.references > 0 ? "CONVERT" : "WAIT";
    view.row({std::string("APPLICATION"), std::string(), Int{request.key.database_id},
              application_resource_description(request.key), Int{0}, lock_mode_abbreviation(mode),
              std::string("LOCK"), status, Int{std::max(request.references, 1)}, Int{request.spid},
              std::string(request.owner == LockOwner::Session ? "SESSION" : "TRANSACTION")});
  }
  return view.take(name);
}

Table syslogins(const ExecContext& context, std::string_view name) {
  ViewBuilder view;
  view.binary("sid")
      .text("name")
      .text("loginname")
      .text("dbname")
      .text("language")
      .number("sysadmin")
      .number("isntname");
  for (const auto& login : context.server.catalog.logins) {
    if (!context.server.login_visible_to(context.session.login, login)) continue;
    view.row({Bytes{login.sid}, login.name, login.name, login.default_database,
              std::string("us_english"), Int{login.in_role("sysadmin") ? 1 : 0},
              Int{login.windows ? 1 : 0}});
  }
  return view.take(name);
}

// sys.server_principals, and sys.sql_logins (its SQL Server logins, with their policy flags).
Table server_principals(const ExecContext& context, std::string_view name, bool sql_logins_only) {
  ViewBuilder view;
  view.text("name")
      .number("principal_id")
      .binary("sid")
      .text("type", 1)
      .text("type_desc", 60)
      .text("default_database_name")
      .number("is_disabled");
  if (sql_logins_only) view.number("is_policy_checked").number("is_expiration_checked");
  Int id = 256;
  for (const auto& login : context.server.catalog.logins) {
    Int principal_id = iequals(login.name, "sa") ? Int{1} : id++;
    if ((sql_logins_only && login.windows) ||
        !context.server.login_visible_to(context.session.login, login))
      continue;
    std::string type(login.windows ? "U" : "S");
    std::string type_desc(login.windows ? "WINDOWS_LOGIN" : "SQL_LOGIN");
    Int disabled{login.disabled ? 1 : 0};
    if (sql_logins_only) {
      view.row({login.name, principal_id, Bytes{login.sid}, type, type_desc, login.default_database,
                disabled, Int{login.check_policy ? 1 : 0}, Int{login.check_expiration ? 1 : 0}});
    } else {
      view.row({login.name, principal_id, Bytes{login.sid}, type, type_desc, login.default_database,
                disabled});
    }
  }
  return view.take(name);
}

Table objects(const Database& database, std::string_view name, bool compatibility) {
  ViewBuilder view;
  if (compatibility) {
    view.text("name").number("id").text("xtype", 2).text("type", 2).number("uid");
  } else {
    view.text("name").number("object_id").text("type", 2).text("type_desc", 60).number("schema_id");
  }
  for (const auto& table : database.tables) {
    if (compatibility) {
      view.row({table.name, Int{table.object_id}, std::string("U"), std::string("U"), Int{1}});
    } else {
      view.row(
          {table.name, Int{table.object_id}, std::string("U"), std::string("USER_TABLE"), Int{1}});
    }
  }
  return view.take(name);
}

// A file's size in 8-KB pages, as the views show it. The system databases' files are recorded
// without a size: model's primary file is as large as the server's model, the others as large
// as the release makes a file without SIZE.
Int file_pages(const ServerState& server, const Database& database, const DatabaseFile& file,
               bool primary) {
  constexpr Int kPagesPerMb = 128;
  if (file.size_kb > 0) return file.size_kb / 8;
  if (primary && iequals(database.name, "model")) return server.model_mb * kPagesPerMb;
  return default_model_mb(server.release) * kPagesPerMb;
}

Table files(const ExecContext& context, const Database* only, std::string_view name,
            bool compatibility) {
  ViewBuilder view;
  if (compatibility) {
    view.number("dbid")
        .number("fileid")
        .text("name")
        .text("filename", 260)
        .number("status")
        .number("size");
  } else {
    view.number("database_id")
        .number("file_id")
        .number("type")
        .text("type_desc", 60)
        .text("name")
        .text("physical_name", 260)
        .number("size");
  }
  for (const auto& database : context.server.catalog.databases) {
    if (only != nullptr && only != &database) continue;
    Int file_id = 1;
    for (const auto& file : database.files) {
      const Int pages = file_pages(context.server, database, file, file_id == 1);
      if (compatibility) {
        view.row({Int{database.dbid}, file_id++, file.logical_name, file.physical_name,
                  Int{file.is_log ? 66 : 2}, pages});
      } else {
        view.row({Int{database.dbid}, file_id++, Int{file.is_log ? 1 : 0},
                  std::string(file.is_log ? "LOG" : "ROWS"), file.logical_name, file.physical_name,
                  pages});
      }
    }
  }
  return view.take(name);
}

}  // namespace

std::optional<Table> system_view(std::string_view schema, std::string_view view,
                                 const Database& database, const ExecContext& context) {
  bool sys = iequals(schema, "sys");
  bool compatible_schema = schema.empty() || sys || iequals(schema, "dbo");
  if (compatible_schema) {
    if (iequals(view, "sysdatabases")) return sysdatabases(context, view);
    if (iequals(view, "sysprocesses")) return sysprocesses(context, view);
    if (iequals(view, "syslogins")) return syslogins(context, view);
    if (iequals(view, "sysobjects")) return objects(database, view, true);
    if (iequals(view, "sysfiles")) return files(context, &database, view, true);
    if (iequals(view, "sysaltfiles")) return files(context, nullptr, view, true);
  }
  if (!sys) return std::nullopt;
  if (iequals(view, "databases")) return sys_databases(context, view);
  if (iequals(view, "dm_tran_locks")) return dm_tran_locks(context, view);
  if (iequals(view, "server_principals")) return server_principals(context, view, false);
  if (iequals(view, "sql_logins")) return server_principals(context, view, true);
  if (iequals(view, "tables") || iequals(view, "objects")) return objects(database, view, false);
  if (iequals(view, "master_files")) return files(context, nullptr, view, false);
  if (iequals(view, "database_files")) return files(context, &database, view, false);
  return std::nullopt;
}

}  // namespace standin::internal
