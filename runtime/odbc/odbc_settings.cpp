#include "runtime/odbc/odbc_settings.h"

#include <cstdlib>

#include "runtime/odbc/odbc_platform.h"

namespace rt::odbc {
namespace {

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

OdbcSettings odbc_settings_from_environment() {
  const char* driver = environment("DBINSTALL_ODBC_DRIVER");
  const char* tds_version = environment("DBINSTALL_TDS_VERSION");
  return OdbcSettings{driver != nullptr ? driver : default_odbc_driver(),
                      tds_version != nullptr ? tds_version : kDefaultTdsVersion};
}

}  // namespace rt::odbc
