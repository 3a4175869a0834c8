// Reads the diagnostic records an ODBC call left on its handle. Internal.
#pragma once

#include <vector>

#include "runtime/odbc/diagnostics.h"
#include "runtime/odbc/odbc_api.h"

namespace rt::odbc {

// Appends every record on `handle` (they describe the latest call made on it).
void append_diagnostics(SQLSMALLINT handle_type, SQLHANDLE handle, std::vector<DiagRecord>& out);

}  // namespace rt::odbc
