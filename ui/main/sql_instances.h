// The SQL Server instances this machine's registry lists, and the one the installer starts
// with: the server its server field names and whose data folder it proposes.
#pragma once

#include <optional>
#include <string>

#include "runtime/registry.h"

namespace ui {

struct SqlInstance {
  std::string name;  // as a client names it after the computer: "SQLEXPRESS"
  std::string id;    // its registry key under "...\Microsoft SQL Server": "MSSQL16.SQLEXPRESS"
};

// From the values of "...\Microsoft SQL Server\Instance Names\SQL" (name = id): the default
// instance MSSQLSERVER, else SQLEXPRESS (what SQL Server Express installs), else the first one
// listed. Nothing when none is listed.
std::optional<SqlInstance> chosen_instance(rt::Registry& registry);

// The server as an operator would type it on this machine: the computer's name for the
// default instance or when no instance is listed, else "COMPUTER\INSTANCE". An empty computer
// (or blank) name stays as it is.
std::string default_server_name(const std::string& computer_name, rt::Registry& registry);

}  // namespace ui
