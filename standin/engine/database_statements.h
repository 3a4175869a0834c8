// CREATE DATABASE, DROP DATABASE and USE. The caller holds the server mutex.
#pragma once

#include <string>
#include <vector>

#include "standin/engine/ast.h"
#include "standin/engine/server_state.h"

namespace standin::internal {

void create_database(const CreateDatabaseStatement& statement, ExecContext& context);
void drop_databases(const DropDatabaseStatement& statement, ExecContext& context);
// Makes `database` the connection's current one; returns its name as the catalog spells it.
std::string use_database(const std::string& database, ExecContext& context);

// The small file the stand-in leaves where a database file lives (the rows stay in the
// catalog). Returns an error text, empty on success.
std::string write_database_file(const std::filesystem::path& path, const std::string& database,
                                const DatabaseFile& file);
void remove_database_files(const Database& database, const ServerState& server);

}  // namespace standin::internal
