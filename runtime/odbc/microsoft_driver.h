// Connection settings for Microsoft's own SQL Server drivers. "ODBC Driver 18 for SQL
// Server" encrypts every connection and checks the server's certificate, which a default SQL
// Server install signs itself: the driver then refuses the connection. The installer runs on
// the server's own machine, where there is nobody in between to guard against, so for a
// server on this machine the certificate is trusted as it is (the connection stays
// encrypted); for any other server the driver's checks stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace rt::odbc {

// "ODBC Driver N for SQL Server", "SQL Server Native Client N", "SQL Native Client": the
// drivers that know TrustServerCertificate. (The old "SQL Server" driver does not.)
bool is_microsoft_tls_driver(std::string_view driver);

// True when `server`, as an operator types it, names this machine: "(local)", ".",
// "localhost", "127.0.0.1", "::1" or `computer_name`, each also with "\INSTANCE" or ",PORT"
// after it and a "tcp:", "np:" or "lpc:" before it; names match without regard to case.
bool names_this_machine(std::string_view server, std::string_view computer_name);

// True when the connection is to trust the server's certificate as it is
// (TrustServerCertificate=yes): a server on this machine, with a driver that checks
// certificates.
bool trusts_server_certificate(std::string_view driver, std::string_view server,
                               std::string_view computer_name);

}  // namespace rt::odbc
