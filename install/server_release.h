// SQL Server releases as the checks meet them: ProductVersion and a backup's
// SoftwareVersionMajor/Minor, and the names operators know them by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace install {

struct SqlServerRelease {
  int major = 0;
  int minor = 0;
};

// "10.50.6000.34" -> {10, 50}; nullopt for anything that does not start with two numbers.
std::optional<SqlServerRelease> parse_product_version(std::string_view text);

// "SQL Server 2008 R2"; a release this table does not know by its number ("SQL Server 17.0").
std::string release_name(SqlServerRelease release);

// True when a backup made on `made_on` is newer than what `server` restores.
bool is_newer(SqlServerRelease made_on, SqlServerRelease server);

// Express's documented largest data size of one database: 4 GB up to 2008, 10 GB from 2008 R2.
std::int64_t express_database_cap_mb(SqlServerRelease release);

}  // namespace install
