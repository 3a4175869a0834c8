// Which installed ODBC driver the session uses on Windows: the newest of Microsoft's SQL
// Server drivers, since older ones lack the TLS versions and features newer servers want.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rt::odbc {

// The names of the installed ODBC drivers, as the driver manager lists them (SQLDriversW).
std::vector<std::string> installed_odbc_drivers();

// Among `installed`: the highest "ODBC Driver N for SQL Server", else the highest "SQL Server
// Native Client N", else "SQL Native Client", else "SQL Server"; names match without regard
// to case. Nothing when none of them is there.
std::optional<std::string> newest_sql_server_driver(const std::vector<std::string>& installed);

}  // namespace rt::odbc
