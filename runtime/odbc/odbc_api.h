// The ODBC headers, in the order each platform needs. Internal to the ODBC backend.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

#include <sql.h>
#include <sqlext.h>
