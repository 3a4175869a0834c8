// Where tables keep their rows: one file per table (row_format.h) in a folder per database,
// root/.standin/data/<storage>/<object id>.rows, so the catalog holds only names and columns
// and adding rows costs the same however many a table holds. Callers hold the server mutex.
// Failures throw StatementFailure (50000) naming the file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "standin/engine/catalog.h"
#include "standin/engine/row_format.h"

namespace standin::internal {

class ServerState;

std::filesystem::path data_root(const std::filesystem::path& root);  // root/.standin/data
std::filesystem::path storage_folder(const std::filesystem::path& root, const Database& database);
std::filesystem::path table_file(const std::filesystem::path& root, const Database& database,
                                 const Table& table);
// A folder name no database uses yet.
std::string new_storage_name(const Catalog& catalog, int dbid);

// Every row of the table, in the order they were added.
std::vector<Row> load_rows(ServerState& server, const Database& database, const Table& table);
void append_rows(ServerState& server, const Database& database, const Table& table,
                 const std::vector<Row>& rows);
// Writes the table's rows afresh (through a temporary file and a rename).
void replace_rows(ServerState& server, const Database& database, const Table& table,
                  const std::vector<Row>& rows);
void remove_table_rows(ServerState& server, const Database& database, const Table& table);
// Copies a table's rows to another table's file (a new database starts as a copy of model).
void copy_table_rows(ServerState& server, const Database& from, const Table& from_table,
                     const Database& to, const Table& to_table);
void remove_storage(ServerState& server, const Database& database);

// Removes the folders no database of the catalog names (left by a stop in the middle of a
// RESTORE, say).
void remove_unused_storage(const std::filesystem::path& root, const Catalog& catalog);

}  // namespace standin::internal
