// Turns the driver's diagnostic records into the session's error text: the server's own
// messages in the order they came, without driver prefixes, without the password.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rt::odbc {

struct DiagRecord {
  std::string sqlstate;  // five characters, e.g. "42S02"
  long native_error = 0;
  std::string message;  // UTF-8, as the driver gave it
};

inline constexpr const char* kConnectionLostText = "The connection to the server was lost.";

// SQLSTATE classes 01 (warning, also the server's informational messages of severity 10
// and below) and 02 (no data) do not make an operation fail.
bool is_error_record(const DiagRecord& record);
// Class 08: the connection failed or broke.
bool reports_connection_failure(const DiagRecord& record);
// A login the server refused (as opposed to a server that could not be reached).
bool reports_login_refused(const DiagRecord& record);

// The driver refused the server's TLS certificate (Microsoft's drivers: an untrusted issuer,
// a self-signed certificate, a name that does not match, an expired certificate).
bool reports_untrusted_certificate(const DiagRecord& record);

// "[unixODBC][FreeTDS][SQL Server]Invalid object name 't'." -> "Invalid object name 't'."
std::string strip_driver_prefixes(std::string_view message);

// Removes `secret` from `text`, and any "PWD=..." / "Password=..." a driver may echo from
// the connection string. A secret shorter than four characters is only removed in that
// second form, since blotting out every "ab" would wreck ordinary words.
std::string scrub_secret(std::string_view text, std::string_view secret);

// The error text of a failed operation: its error messages (or, when it has none, all its
// messages), prefixes stripped, password scrubbed, repeats dropped, joined by one blank.
// A lost connection adds kConnectionLostText. Empty when there is nothing to say.
std::string compose_error_text(const std::vector<DiagRecord>& records, std::string_view secret,
                               bool connection_lost);

}  // namespace rt::odbc
