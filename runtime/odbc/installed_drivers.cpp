// The driver manager's list of drivers (odbcinst.ini with unixODBC, the registry on Windows).
#include <vector>

#include "runtime/odbc/driver_choice.h"
#include "runtime/odbc/odbc_api.h"
#include "runtime/odbc/odbc_wide.h"

namespace rt::odbc {

std::vector<std::string> installed_odbc_drivers() {
  std::vector<std::string> drivers;
  SQLHENV env = SQL_NULL_HANDLE;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return drivers;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_OV_ODBC3)), 0);
  std::vector<SQLWCHAR> name(512);
  std::vector<SQLWCHAR> attributes(4096);
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLSMALLINT name_length = 0;
    SQLSMALLINT attributes_length = 0;
    const SQLRETURN rc = SQLDriversW(
        env, direction, name.data(), static_cast<SQLSMALLINT>(name.size()), &name_length,
        attributes.data(), static_cast<SQLSMALLINT>(attributes.size()), &attributes_length);
    if (!SQL_SUCCEEDED(rc)) break;
    const auto length = std::min<std::size_t>(
        static_cast<std::size_t>(std::max<SQLSMALLINT>(name_length, 0)), name.size() - 1);
    drivers.push_back(from_wide(name.data(), length));
    direction = SQL_FETCH_NEXT;
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return drivers;
}

}  // namespace rt::odbc
