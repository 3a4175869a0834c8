#include "standin/engine/catalog_store.h"

#include "standin/engine/catalog_json.h"
#include "standin/engine/server_files.h"
#include "standin/engine/table_store.h"

namespace standin::internal {

namespace fs = std::filesystem;

namespace {
constexpr std::size_t kMaxCatalogBytes = std::size_t{1} << 30;
}

namespace {

// Catalogs of the first format hold rows themselves; they move to the tables' files.
void move_rows_to_table_files(Catalog& catalog, const fs::path& root) {
  for (auto& database : catalog.databases) {
    if (database.storage.empty()) database.storage = new_storage_name(catalog, database.dbid);
    for (auto& table : database.tables) {
      if (table.rows.empty()) continue;
      std::error_code ignored;
      fs::create_directories(storage_folder(root, database), ignored);
      std::string problem =
          write_file_atomically(table_file(root, database, table), encode_frame(table.rows));
      if (!problem.empty()) throw CatalogError("cannot move rows out of the catalog: " + problem);
      table.rows.clear();
    }
  }
}

}  // namespace

fs::path catalog_path(const fs::path& root) { return root / ".standin" / "catalog.json"; }

Catalog load_catalog(const fs::path& root, const std::string& sa_password) {
  fs::path path = catalog_path(root);
  std::error_code error;
  if (!fs::exists(path, error)) return Catalog::fresh(sa_password);
  int os_error = 0;
  auto content = read_file(path, kMaxCatalogBytes, os_error);
  if (!content) throw CatalogError("cannot read " + path.string());
  Catalog catalog;
  try {
    catalog = catalog_from_json(nlohmann::json::parse(*content));
  } catch (const std::exception& problem) {
    throw CatalogError("the catalog " + path.string() + " is damaged: " + problem.what());
  }
  move_rows_to_table_files(catalog, root);
  return catalog;
}

std::string save_catalog(const Catalog& catalog, const fs::path& root) {
  fs::path path = catalog_path(root);
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  return write_file_atomically(path, dump_json(catalog_to_json(catalog)));
}

}  // namespace standin::internal
