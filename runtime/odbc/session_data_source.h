// A data source made for one login, so that the login and the password reach the driver as
// arguments of SQLConnect, never inside a connection string. FreeTDS 1.3 reads a braced
// connection-string value only up to the first "};" and keeps "}}" doubled, so a password
// holding "};" (or "}" with blanks, "{" or "=" in awkward places) cannot be written there.
//
// unixODBC looks data sources up in the user's odbc.ini, which the ODBCINI environment
// variable names: the session points it (once per process) at a file of its own in a private
// temporary folder, holding one section per login under way. The file holds the connection's
// attributes only (driver, server, port, database, settings), never a login or password.
// The folder is removed at exit and on a termination signal; those of killed runs, by the next
// run (runtime/posix/leftovers.h).
// Not on Windows, whose data sources live in the registry.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runtime/odbc/connection_string.h"

namespace rt::odbc {

class SessionDataSource {
 public:
  // Makes this process's file and points unixODBC at it. It changes the environment, which
  // no other thread may read meanwhile: a session calls it on its own thread before the
  // connection's thread starts.
  static void prepare();
  // Writes a new section with the attributes (DRIVER first); nothing, with the reason in
  // `error`, when the file was not prepared or cannot be written, or a value cannot stand in
  // it (a line break).
  static std::optional<SessionDataSource> create(const std::vector<Attribute>& attributes,
                                                 std::string& error);
  ~SessionDataSource();  // removes its section
  SessionDataSource(SessionDataSource&& other) noexcept;
  SessionDataSource& operator=(SessionDataSource&&) = delete;
  SessionDataSource(const SessionDataSource&) = delete;
  SessionDataSource& operator=(const SessionDataSource&) = delete;

  const std::string& name() const { return name_; }

 private:
  explicit SessionDataSource(std::string name) : name_(std::move(name)) {}
  std::string name_;  // empty once moved from
};

}  // namespace rt::odbc
