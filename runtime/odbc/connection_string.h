// What the session asks the driver for: the attributes of a connection (as written in a
// connection string or in a data source), and the DSN-less connection strings for
// SQLDriverConnect. Every value the operator typed reaches the driver unchanged, whatever
// characters it holds (see odbc_connection.h for the login and password).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/odbc/encryption_settings.h"

namespace rt::odbc {

// How long a login waits for a server that does not answer, unless the session is told.
inline constexpr unsigned kDefaultLoginTimeoutSeconds = 5;

struct ConnectionRequest {
  std::string driver;
  std::string tds_version;  // used with FreeTDS only
  std::string server;       // "host", "host,port", "host\instance", "(local)", "."
  std::string database;
  std::string login;
  std::string password;
  std::string computer_name;  // this machine's: Microsoft's drivers trust a local server
  std::vector<std::string> other_local_names;  // its DNS names and IP addresses, as local
  EncryptionSettings encryption;
  unsigned login_timeout_seconds = kDefaultLoginTimeoutSeconds;
};

// One keyword and its value. A setting of our own is written bare in a connection string:
// FreeTDS 1.3 takes no braces off those.
struct Attribute {
  std::string key;
  std::string value;
  bool own_setting = false;
};

// The attributes of the connection apart from the login and the password, in order: DRIVER,
// SERVER (with PORT for FreeTDS), DATABASE, then the driver's own settings, the encryption
// settings (encryption_attributes.h) and Trusted_Connection for an empty login. A keyword added
// here reaches the driver both ways.
std::vector<Attribute> connection_attributes(const ConnectionRequest& request);

// How a driver reads a value written between braces.
enum class BraceStyle {
  // The ODBC rule: "}}" stands for one "}", a single "}" closes the value.
  doubled,
  // FreeTDS before 1.4: the value runs to the first "}" that is followed by ";" or by the
  // end of the string, and "}}" is kept as it stands. A value holding "};" cannot be written.
  freetds_legacy,
};

// `value` between braces as a driver with `style` reads it back; nothing when impossible.
std::optional<std::string> brace_value(std::string_view value, BraceStyle style);

bool is_freetds_driver(std::string_view driver);

// An empty login asks for Windows authentication as the account this program runs as: the
// attributes then carry Trusted_Connection=yes, and no UID or PWD is written.
bool uses_windows_authentication(const ConnectionRequest& request);

// FreeTDS takes the port and the local-machine names apart from the host.
struct ServerAddress {
  std::string host;  // may end in "\instance", which FreeTDS resolves through the Browser
  std::string port;  // 1433 for a default instance; empty for a named one (the browser knows)
};
ServerAddress split_server_for_freetds(std::string_view server);

// The connection strings to try, in order. There are two only for FreeTDS when a value
// needs braces and holds "}", since FreeTDS versions disagree on how to read it; the
// second is tried when the server refused the first one's login.
std::vector<std::string> connection_strings(const ConnectionRequest& request);

}  // namespace rt::odbc
