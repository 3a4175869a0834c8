// The catalog file, root/.standin/catalog.json, rewritten whole after every change.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "standin/engine/catalog.h"

namespace standin::internal {

struct CatalogError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::filesystem::path catalog_path(const std::filesystem::path& root);

// The catalog of the server under `root`; a fresh one when there is none yet. Throws
// CatalogError when the file is there but cannot be read as a catalog.
Catalog load_catalog(const std::filesystem::path& root, const std::string& sa_password);

// Returns an error text, empty on success.
std::string save_catalog(const Catalog& catalog, const std::filesystem::path& root);

}  // namespace standin::internal
