// What the session takes from the machine it runs on; one implementation per platform.
#pragma once

#include <string>
#include <vector>

namespace rt::odbc {

// The driver to use when DBINSTALL_ODBC_DRIVER names none: "FreeTDS" on Linux; on Windows
// the newest SQL Server driver installed (see driver_choice.h), else "SQL Server", which
// every Windows has.
std::string default_odbc_driver();

// This machine's name, to tell a server on this machine from another (microsoft_driver.h).
std::string this_computer_name();

// This machine's other names a server may be typed as: its DNS names and the IP addresses of
// its network interfaces (without a zone index). Empty when the system does not say.
std::vector<std::string> this_machine_other_names();

}  // namespace rt::odbc
