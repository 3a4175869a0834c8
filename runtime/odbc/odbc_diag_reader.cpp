#include "runtime/odbc/odbc_diag_reader.h"

#include <algorithm>

#include "runtime/odbc/odbc_wide.h"

namespace rt::odbc {

void append_diagnostics(SQLSMALLINT handle_type, SQLHANDLE handle, std::vector<DiagRecord>& out) {
  if (handle == SQL_NULL_HANDLE) return;
  std::vector<SQLWCHAR> message(1024);
  for (SQLSMALLINT number = 1;; ++number) {
    SQLWCHAR sqlstate[6] = {};
    SQLINTEGER native_error = 0;
    SQLSMALLINT length = 0;
    SQLRETURN rc =
        SQLGetDiagRecW(handle_type, handle, number, sqlstate, &native_error, message.data(),
                       static_cast<SQLSMALLINT>(message.size()), &length);
    if (rc == SQL_SUCCESS_WITH_INFO && static_cast<std::size_t>(length) >= message.size()) {
      message.resize(static_cast<std::size_t>(length) + 1);
      rc = SQLGetDiagRecW(handle_type, handle, number, sqlstate, &native_error, message.data(),
                          static_cast<SQLSMALLINT>(message.size()), &length);
    }
    if (!SQL_SUCCEEDED(rc)) break;
    const std::size_t message_length =
        std::min(static_cast<std::size_t>(length < 0 ? 0 : length), message.size() - 1);
    std::size_t sqlstate_length = 0;
    while (sqlstate_length < 5 && sqlstate[sqlstate_length] != 0) ++sqlstate_length;
    out.push_back(DiagRecord{from_wide(sqlstate, sqlstate_length), static_cast<long>(native_error),
                             from_wide(message.data(), message_length)});
  }
}

}  // namespace rt::odbc
