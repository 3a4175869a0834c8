// Which ODBC driver the session uses and how it talks to the server: settings taken from
// the environment, so a machine with another driver needs no rebuild.
#pragma once

#include <string>

namespace rt::odbc {

struct OdbcSettings {
  std::string driver;       // ODBC driver name, as odbcinst.ini (or Windows) knows it
  std::string tds_version;  // TDS protocol version FreeTDS asks for
};

// 7.4 is what SQL Server 2012 and later speak; older servers answer with their own lower
// version, which FreeTDS accepts.
inline constexpr const char* kDefaultTdsVersion = "7.4";

// DBINSTALL_ODBC_DRIVER and DBINSTALL_TDS_VERSION; unset or empty gives the default (the
// driver: see default_odbc_driver() in odbc_platform.h).
OdbcSettings odbc_settings_from_environment();

}  // namespace rt::odbc
