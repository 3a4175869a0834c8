// The SQL Server service's restart through the Service Control Manager: which service an
// instance is, and a service that is not there refused with the system's reason.
#include "runtime/windows/service_restart.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "runtime/windows/system_message.h"
#include "runtime/windows/windows_platform.h"

namespace {

TEST(SqlServerService, IsTheInstancesOwn) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "MSSQLSERVER"},
      {"MSSQLSERVER", "MSSQLSERVER"},
      {"mssqlserver", "MSSQLSERVER"},
      {"SQLEXPRESS", "MSSQL$SQLEXPRESS"},
      {"Shop_1", "MSSQL$Shop_1"},
  };
  for (const auto& [instance, service] : cases)
    EXPECT_EQ(rt::windows::sql_server_service_name(instance), service) << instance;
}

TEST(SqlServerService, AnInstanceWithoutAServiceIsRefusedWithTheSystemsReason) {
  rt::WindowsPlatform platform;
  int waits = 0;
  EXPECT_FALSE(platform.restart_sql_server("NOSUCHINSTANCE", [&] { ++waits; }));
  EXPECT_EQ(platform.last_error(), "OpenService MSSQL$NOSUCHINSTANCE: " +
                                       rt::windows::system_message(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_EQ(waits, 0);
}

}  // namespace
