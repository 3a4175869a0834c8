#include "runtime/odbc/microsoft_driver.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "runtime/strings.h"

namespace rt::odbc {
namespace {

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [text](std::string_view p) { return text.starts_with(p); });
}

// The machine part of a server name: without protocol prefix, instance and port.
std::string machine_part(std::string_view server) {
  std::string name = ascii_lowercase(server);
  for (std::string_view protocol : {"tcp:", "np:", "lpc:"}) {
    if (name.starts_with(protocol)) {
      name.erase(0, protocol.size());
      break;
    }
  }
  // "::1" holds colons but no port; a port follows a comma.
  name = name.substr(0, name.find(','));
  name = name.substr(0, name.find('\\'));
  return name;
}

}  // namespace

bool is_microsoft_tls_driver(std::string_view driver) {
  const std::string name = ascii_lowercase(driver);
  const bool odbc_driver = name.starts_with("odbc driver ") && name.ends_with(" for sql server");
  return odbc_driver || starts_with_any(name, {"sql server native client", "sql native client"});
}

bool names_this_machine(std::string_view server, std::string_view computer_name,
                        const std::vector<std::string>& other_names) {
  const std::string machine = machine_part(server);
  if (machine.empty()) return false;
  for (std::string_view local : {"(local)", ".", "localhost", "127.0.0.1", "::1"}) {
    if (machine == local) return true;
  }
  if (machine == ascii_lowercase(computer_name)) return true;
  return std::any_of(other_names.begin(), other_names.end(), [&machine](const std::string& name) {
    return machine == ascii_lowercase(name);
  });
}

}  // namespace rt::odbc
