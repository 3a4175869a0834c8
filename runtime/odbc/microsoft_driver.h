// Connection settings for Microsoft's own SQL Server drivers. "ODBC Driver 18 for SQL
// Server" encrypts every connection and checks the server's certificate, which a default SQL
// Server install signs itself: the driver then refuses the connection. The installer runs on
// the server's own machine, where there is nobody in between to guard against, so for a
// server on this machine the certificate is trusted as it is (the connection stays
// encrypted); for any other server the driver's checks stay as they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rt::odbc {

// "ODBC Driver N for SQL Server", "SQL Server Native Client N", "SQL Native Client": the
// drivers that know TrustServerCertificate. (The old "SQL Server" driver does not.)
bool is_microsoft_tls_driver(std::string_view driver);

// True when `server`, as an operator types it, names this machine: "(local)", ".",
// "localhost", "127.0.0.1", "::1", `computer_name` or one of `other_names` (its DNS names and
// IP addresses), each also with "\INSTANCE" or ",PORT" after it and a "tcp:", "np:" or "lpc:"
// before it; names match without regard to case.
bool names_this_machine(std::string_view server, std::string_view computer_name,
                        const std::vector<std::string>& other_names = {});

}  // namespace rt::odbc
