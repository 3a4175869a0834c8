// Restarting SQL Server on Linux: the systemd unit mssql-server (SQL Server on Linux has no
// named instances), through systemctl as found on PATH.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace rt {

// Runs `systemctl restart mssql-server` and waits for it at most `limit`, calling `waiting`
// meanwhile. Empty on success; otherwise the reason, with what systemctl said.
std::string restart_mssql_server_unit(std::chrono::seconds limit,
                                      const std::function<void()>& waiting);

}  // namespace rt
