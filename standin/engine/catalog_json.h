// The catalog and its parts as JSON, for the catalog file and for backup files. Reading
// checks every field and throws nlohmann::json::exception or std::invalid_argument on
// anything malformed.
#pragma once

#include <nlohmann/json.hpp>

#include "standin/engine/catalog.h"

namespace standin::internal {

// 2: rows live in the tables' own files, no longer in the catalog.
inline constexpr int kCatalogVersion = 2;

nlohmann::json table_to_json(const Table& table);
Table table_from_json(const nlohmann::json& json);

nlohmann::json database_file_to_json(const DatabaseFile& file);
DatabaseFile database_file_from_json(const nlohmann::json& json);

nlohmann::json catalog_to_json(const Catalog& catalog);
Catalog catalog_from_json(const nlohmann::json& json);

// JSON text that survives text that is not valid UTF-8.
std::string dump_json(const nlohmann::json& json);

}  // namespace standin::internal
