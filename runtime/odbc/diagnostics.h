// Turns the driver's diagnostic records into the session's error text: the server's own
// messages in the order they came, without driver prefixes, without passwords.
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

// Hides the passwords a message repeats, exactly where it repeats them, and changes nothing
// else. A password reaches the driver and the server in two ways only, and can come back
// only as an echo of one of them:
// - the login: a driver that repeats its connection string shows the password after "PWD="
//   or "Password=". The value of every such attribute becomes "***", whatever it holds (a
//   braced value to its end as either brace rule reads it). Servers and drivers never quote
//   a login's password otherwise: SQL Server's and FreeTDS's login errors name the login.
// - a `statement` that sets a password (statement_passwords.h): a server quotes the pieces
//   of a statement it could not run, a quoted piece starting right after a quote character.
//   So each occurrence of such a password (as written, or as the text it stands for) right
//   after a quote becomes "***" - unless another piece of the statement starts with that
//   same text (a login named like its password), since the message may then quote that
//   other piece.
// So a password that happens to be a word of the message, one character long, or a piece of
// the server's own text leaves the message as it was.
std::string hide_passwords(std::string_view message, std::string_view statement = {});

// The error text of a failed operation: its error messages (or, when it has none, all its
// messages), prefixes stripped, passwords hidden, repeats dropped, joined by one blank.
// `statement` is the statement's text; empty for a login. A lost connection adds
// kConnectionLostText. Empty when there is nothing to say.
std::string compose_error_text(const std::vector<DiagRecord>& records, std::string_view statement,
                               bool connection_lost);

}  // namespace rt::odbc
