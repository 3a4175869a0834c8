// The encryption settings in each driver's own keywords. Microsoft's ODBC Driver 18 and later
// take Encrypt=Optional|Mandatory|Strict and HostnameInCertificate; Driver 17, the Native
// Clients and the old "SQL Server" driver know only Encrypt=yes|no (no TDS 8: strict becomes
// yes, and a server that forces strict encryption refuses them); FreeTDS takes its own
// Encryption=off|request|require (1.3 has no TDS 8 either: strict becomes require).
#pragma once

#include <vector>

#include "runtime/odbc/connection_string.h"

namespace rt::odbc {

// The attributes that follow DATABASE for `request`'s driver and server. Without any setting
// the only one is TrustServerCertificate=yes for a Microsoft driver and a server on this
// machine.
std::vector<Attribute> encryption_attributes(const ConnectionRequest& request);

}  // namespace rt::odbc
