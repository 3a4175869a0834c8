#include <windows.h>

#include <vector>

#include "runtime/odbc/driver_choice.h"
#include "runtime/odbc/odbc_platform.h"
#include "runtime/utf16.h"

namespace rt::odbc {

std::string default_odbc_driver() {
  return newest_sql_server_driver(installed_odbc_drivers()).value_or("SQL Server");
}

std::string this_computer_name() {
  std::vector<wchar_t> buffer(MAX_COMPUTERNAME_LENGTH + 1);
  DWORD length = static_cast<DWORD>(buffer.size());
  if (!GetComputerNameW(buffer.data(), &length)) return {};
  return utf16_to_utf8(std::u16string(buffer.begin(), buffer.begin() + length));
}

}  // namespace rt::odbc
