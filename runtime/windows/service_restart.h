// Restarting a SQL Server instance's service on this machine through the Service Control
// Manager: the services that depend on it (SQL Server Agent) are stopped first and started
// again afterwards, as the Services console does.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace rt::windows {

// "MSSQLSERVER" for the default instance ("" or that name), "MSSQL$NAME" for a named one.
std::string sql_server_service_name(std::string_view instance);

// Stops the service, waits until it has stopped, starts it and waits until it runs, each wait
// at most `limit`, calling `waiting` meanwhile. Empty on success; otherwise the reason.
std::string restart_service(std::string_view name, std::chrono::seconds limit,
                            const std::function<void()>& waiting);

}  // namespace rt::windows
