// Which driver the Windows build takes, and the settings it adds for Microsoft's drivers.
#include "runtime/odbc/driver_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "runtime/odbc/connection_string.h"
#include "runtime/odbc/microsoft_driver.h"
#include "runtime/odbc/odbc_platform.h"

namespace {

using rt::odbc::newest_sql_server_driver;

TEST(SessionDriverChoice, TakesTheNewestSqlServerDriver) {
  struct Case {
    std::vector<std::string> installed;
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {{"SQL Server", "ODBC Driver 17 for SQL Server", "ODBC Driver 18 for SQL Server",
        "SQL Server Native Client 11.0"},
       "ODBC Driver 18 for SQL Server"},
      {{"ODBC Driver 18 for SQL Server", "ODBC Driver 9 for SQL Server"},
       "ODBC Driver 18 for SQL Server"},  // by number, not by text
      {{"SQL Server", "SQL Server Native Client 10.0", "SQL Server Native Client 11.0"},
       "SQL Server Native Client 11.0"},
      {{"SQL Native Client", "SQL Server"}, "SQL Native Client"},
      {{"Microsoft Access Driver (*.mdb)", "SQL Server"}, "SQL Server"},
      {{"odbc driver 17 for sql server"}, "odbc driver 17 for sql server"},
      {{"FreeTDS", "Microsoft Access Driver (*.mdb)", "ODBC Driver for SQL Server"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(newest_sql_server_driver(c.installed), c.chosen)
        << ::testing::PrintToString(c.installed);
  }
}

TEST(SessionDriverChoice, TheDriverManagerListsTheInstalledDrivers) {
  // setup.sh registers FreeTDS with unixODBC; under Wine, odbc32 hands the same list over.
  const std::vector<std::string> drivers = rt::odbc::installed_odbc_drivers();
  EXPECT_NE(std::find(drivers.begin(), drivers.end(), "FreeTDS"), drivers.end())
      << ::testing::PrintToString(drivers);
}

TEST(SessionMicrosoftDriver, ThisMachineListsItsLoopbackAddressAndNoZoneIndex) {
  const std::vector<std::string> names = rt::odbc::this_machine_other_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "127.0.0.1"), names.end())
      << ::testing::PrintToString(names);
  for (const std::string& name : names) EXPECT_EQ(name.find('%'), std::string::npos) << name;
}

TEST(SessionMicrosoftDriver, ServerNamesOfThisMachine) {
  const std::pair<const char*, bool> cases[] = {
      {"(local)", true},
      {"(LOCAL)\\SQLEXPRESS", true},
      {".", true},
      {".\\SHOP", true},
      {".,1433", true},
      {"localhost", true},
      {"LocalHost,1500", true},
      {"127.0.0.1", true},
      {"127.0.0.1\\SHOP", true},
      {"::1", true},
      {"tcp:127.0.0.1,1433", true},
      {"np:(local)", true},
      {"shopserver", true},
      {"SHOPSERVER\\SQL2019", true},
      {"tcp:ShopServer,1433", true},
      {"shopserver2", false},
      {"db1", false},
      {"10.0.0.5,1433", false},
      {"127.0.0.2", false},
      {"", false},
      {"tcp:", false},
      {"localhost.example", false},
      // Its DNS names and its own addresses, as the system lists them.
      {"ShopServer.Shop.Example", true},
      {"192.168.1.20,1433", true},
      {"tcp:192.168.1.20\\SQLEXPRESS", true},
      {"fe80::1c2d", true},
      {"192.168.1.2", false},
      {"shop.example", false},
  };
  const std::vector<std::string> other_names = {"shopserver.shop.example", "192.168.1.20",
                                                "fe80::1c2d"};
  for (const auto& [server, local] : cases) {
    EXPECT_EQ(rt::odbc::names_this_machine(server, "SHOPSERVER", other_names), local) << server;
  }
  EXPECT_FALSE(rt::odbc::names_this_machine("", ""));
}

TEST(SessionMicrosoftDriver, OnlyALocalServerHasItsCertificateTrusted) {
  struct Case {
    const char* driver;
    const char* server;
    bool trusted;
  };
  const Case cases[] = {
      {"ODBC Driver 18 for SQL Server", "(local)", true},
      {"ODBC Driver 18 for SQL Server", "SHOPSERVER\\SQLEXPRESS", true},
      {"ODBC Driver 17 for SQL Server", "127.0.0.1,1433", true},
      {"SQL Server Native Client 11.0", ".", true},
      {"ODBC Driver 18 for SQL Server", "db1.example.com", false},  // checks stay for others
      {"ODBC Driver 18 for SQL Server", "10.0.0.5,1433", false},
      {"SQL Server", "(local)", false},  // the old driver knows no such keyword
      {"FreeTDS", "(local)", false},
  };
  for (const Case& c : cases) {
    const auto strings = rt::odbc::connection_strings(
        {c.driver, "7.4", c.server, "master", "sa", "pw", "SHOPSERVER"});
    ASSERT_EQ(strings.size(), 1u) << c.driver;
    const bool trusted = strings[0].find("TrustServerCertificate=yes;") != std::string::npos;
    EXPECT_EQ(trusted, c.trusted) << c.driver << " " << c.server;
    // Microsoft's drivers get the server exactly as typed.
    if (std::string(c.driver) != "FreeTDS") {
      EXPECT_NE(strings[0].find(std::string("SERVER={") + c.server + "};"), std::string::npos)
          << strings[0];
    }
  }
}

}  // namespace
