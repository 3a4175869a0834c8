// What the Windows installation tests share around a stand-in under Wine: a session of their
// own to prepare and inspect the server, the template backup, and the client alias.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/odbc/odbc_session.h"
#include "tests/windows/wine_standin.h"

namespace windows_tests {

// A session of its own to the stand-in, to prepare and inspect the server.
class ServerProbe {
 public:
  ServerProbe(const WineStandin& standin, const std::string& login, const std::string& password);
  bool connected() const { return session_.connected(); }
  // Runs a statement; fails the test when it fails.
  void run(const std::string& sql);
  // The first row of a query, one text per column; nothing when it has no row.
  std::optional<std::vector<std::string>> first_row(const std::string& sql,
                                                    const std::vector<std::string>& inputs,
                                                    std::size_t columns);
  bool database_exists(const std::string& name);

 private:
  rt::OdbcSession session_;
};

// Makes the template backup C:\templates\verava9.dat on the server and returns that path: a
// database whose files have the logical names the restore moves, holding t_sys_system with
// an old Is_Distributed row.
std::string make_template(ServerProbe& sa);

// Removes the client alias verava9 from both registry views.
void remove_alias();

}  // namespace windows_tests
