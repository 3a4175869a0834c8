#include "standin/engine/database_statements.h"

#include <algorithm>

#include "standin/engine/database_limits.h"
#include "standin/engine/file_messages.h"
#include "standin/engine/server_files.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/table_store.h"
#include "standin/engine/text_util.h"

namespace standin::internal {

namespace fs = std::filesystem;

namespace {

std::string folder_of(const std::string& windows_path) {
  std::size_t slash = windows_path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : windows_path.substr(0, slash);
}

// The files a CREATE DATABASE asks for, with SQL Server's defaults filled in: the primary
// file as large as model's, the others as large as the release makes a file without SIZE.
std::vector<DatabaseFile> planned_files(const CreateDatabaseStatement& statement,
                                        const ServerState& server) {
  const std::string& name = statement.database;
  const std::int64_t primary_kb = server.model_mb * 1024;
  const std::int64_t other_kb = default_model_mb(server.release) * 1024;
  std::vector<DatabaseFile> files;
  for (const auto& file : statement.data_files)
    files.push_back({file.logical_name.value_or(name), file.file_name.value_or(""), false,
                     file.size_kb.value_or(files.empty() ? primary_kb : other_kb), file.growth_kb,
                     file.growth_percent});
  if (files.empty())
    files.push_back(
        {name, std::string(kDefaultDataFolder) + "\\" + name + ".mdf", false, primary_kb, {}, {}});
  for (const auto& file : statement.log_files)
    files.push_back({file.logical_name.value_or(name + "_log"), file.file_name.value_or(""), true,
                     file.size_kb.value_or(other_kb), file.growth_kb, file.growth_percent});
  if (statement.log_files.empty()) {
    std::string folder = folder_of(files.front().physical_name);
    files.push_back({name + "_log", folder + "\\" + name + "_log.ldf", true, other_kb, {}, {}});
  }
  return files;
}

// The sizes: at least model's primary file, within the edition's cap, and room on the drives.
void check_sizes(const std::vector<DatabaseFile>& files, const ServerState& server) {
  if (files.front().size_kb < server.model_mb * 1024)
    fail(msg::primary_smaller_than_model(server.model_mb));
  if (auto refusal = over_cap(server, files)) fail(*refusal);
  if (auto shortage = drive_shortage(server, files))
    fail({msg::no_room_to_expand(shortage->first_path), msg::create_database_failed()});
}

bool path_in_catalog(const Catalog& catalog, const fs::path& path, const ServerState& server) {
  for (const auto& database : catalog.databases)
    for (const auto& file : database.files) {
      auto mapped = server.map_path(file.physical_name);
      if (mapped && *mapped == path) return true;
    }
  return false;
}

}  // namespace

std::string write_database_file(const fs::path& path, const std::string& database,
                                const DatabaseFile& file) {
  std::string content = "db_install_pos stand-in " + std::string(file.is_log ? "log" : "data") +
                        " file\ndatabase: " + database + "\nlogical name: " + file.logical_name +
                        "\n";
  return write_file_atomically(path, content);
}

void remove_database_files(const Database& database, const ServerState& server) {
  for (const auto& file : database.files) {
    if (auto path = server.map_path(file.physical_name)) {
      std::error_code ignored;
      fs::remove(*path, ignored);
    }
  }
}

void create_database(const CreateDatabaseStatement& statement, ExecContext& context) {
  ServerState& server = context.server;
  const Login* login = server.catalog.find_login(context.session.login);
  if (login == nullptr || !(login->in_role("sysadmin") || login->in_role("dbcreator")))
    fail(msg::create_database_denied());
  if (context.session.trancount > 0) fail(msg::not_in_transaction("CREATE DATABASE"));
  if (server.catalog.find_database(statement.database) != nullptr)
    fail(msg::database_exists(statement.database));

  std::vector<DatabaseFile> files = planned_files(statement, server);
  std::vector<fs::path> paths;
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j)
      if (iequals(files[i].logical_name, files[j].logical_name))
        fail({msg::logical_name_in_use(files[i].logical_name), msg::create_database_failed()});
    auto path = server.map_path(files[i].physical_name);
    if (!path && !server.disks.has_drive_of(files[i].physical_name))
      fail({msg::directory_lookup_failed(files[i].physical_name), msg::create_database_failed()});
    if (!path)
      fail({msg::file_name_invalid(files[i].physical_name), msg::create_database_failed()});
    if (!folder_exists(*path))
      fail({msg::directory_lookup_failed(files[i].physical_name), msg::create_database_failed()});
    std::error_code error;
    bool taken = fs::exists(*path, error) || path_in_catalog(server.catalog, *path, server) ||
                 std::find(paths.begin(), paths.end(), *path) != paths.end();
    if (taken) fail({msg::file_exists(files[i].physical_name), msg::create_database_failed()});
    paths.push_back(*path);
  }
  check_sizes(files, server);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!write_database_file(paths[i], statement.database, files[i]).empty()) {
      for (std::size_t j = 0; j < i; ++j) {
        std::error_code ignored;
        fs::remove(paths[j], ignored);
      }
      fail({msg::create_file_failed(kAccessDenied, files[i].physical_name),
            msg::create_database_failed()});
    }
  }

  Database database;
  database.name = statement.database;
  database.dbid = server.catalog.free_dbid();
  database.owner_sid = login->sid;
  database.created = datetime_now();
  database.files = std::move(files);
  database.storage = new_storage_name(server.catalog, database.dbid);
  // A new database starts as a copy of model.
  if (const Database* model = server.catalog.find_database("model")) {
    database.tables = model->tables;
    for (const auto& table : model->tables) copy_table_rows(server, *model, table, database, table);
  }
  server.catalog.databases.push_back(std::move(database));
  server.persist();
}

void drop_databases(const DropDatabaseStatement& statement, ExecContext& context) {
  ServerState& server = context.server;
  bool allowed = server.is_sysadmin(context.session.login);
  for (const auto& name : statement.databases) {
    Database* database = server.catalog.find_database(name);
    if (database == nullptr || !allowed) {
      if (statement.if_exists && database == nullptr) continue;
      fail(msg::cannot_drop_database(name));
    }
    if (is_system_database(database->name)) fail(msg::system_database(database->name));
    if (context.session.trancount > 0) fail(msg::not_in_transaction("DROP DATABASE"));
    // Any connection in it prevents the drop, the caller's own included.
    if (server.connections_using(database->name, -1) > 0)
      fail(msg::database_in_use(database->name));
    remove_database_files(*database, server);
    Database dropped = std::move(*database);
    auto& all = server.catalog.databases;
    all.erase(all.begin() + (database - all.data()));
    server.persist();
    remove_storage(server, dropped);
  }
}

std::string use_database(const std::string& name, ExecContext& context) {
  const Database* database = context.server.catalog.find_database(name);
  if (database == nullptr) fail(msg::database_missing(name), ErrorScope::Batch);
  if (database->restoring) fail(msg::database_restoring(database->name), ErrorScope::Batch);
  context.session.database = database->name;
  auto process = context.server.processes.find(context.session.spid);
  if (process != context.server.processes.end()) process->second.database = database->name;
  return database->name;
}

}  // namespace standin::internal
