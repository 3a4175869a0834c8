#include "runtime/odbc/odbc_settings.h"

#include <cstdlib>

namespace rt::odbc {
namespace {

std::string environment_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

}  // namespace

OdbcSettings odbc_settings_from_environment() {
  return OdbcSettings{environment_or("DBINSTALL_ODBC_DRIVER", kDefaultOdbcDriver),
                      environment_or("DBINSTALL_TDS_VERSION", kDefaultTdsVersion)};
}

}  // namespace rt::odbc
