#include <unistd.h>

#include <climits>
#include <vector>

#include "runtime/odbc/odbc_platform.h"

namespace rt::odbc {

std::string default_odbc_driver() { return "FreeTDS"; }

// As a Windows computer name: the host name up to its first dot.
std::string this_computer_name() {
  std::vector<char> buffer(HOST_NAME_MAX + 1, '\0');
  if (::gethostname(buffer.data(), buffer.size() - 1) != 0) return {};
  const std::string name = buffer.data();
  return name.substr(0, name.find('.'));
}

}  // namespace rt::odbc
