#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "runtime/odbc/odbc_platform.h"

namespace rt::odbc {
namespace {

std::string host_name() {
  std::vector<char> buffer(HOST_NAME_MAX + 1, '\0');
  if (::gethostname(buffer.data(), buffer.size() - 1) != 0) return {};
  return buffer.data();
}

std::string canonical_name(const std::string& host) {
  addrinfo hints{};
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return {};
  std::string name = found->ai_canonname ? found->ai_canonname : "";
  ::freeaddrinfo(found);
  return name;
}

std::vector<std::string> interface_addresses() {
  std::vector<std::string> addresses;
  ifaddrs* interfaces = nullptr;
  if (::getifaddrs(&interfaces) != 0) return addresses;
  for (const ifaddrs* i = interfaces; i; i = i->ifa_next) {
    if (!i->ifa_addr) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const void* address = nullptr;
    if (i->ifa_addr->sa_family == AF_INET) {
      address = &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
    } else if (i->ifa_addr->sa_family == AF_INET6) {
      address = &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr;
    }
    if (address && ::inet_ntop(i->ifa_addr->sa_family, address, text, sizeof text)) {
      addresses.emplace_back(text);
    }
  }
  ::freeifaddrs(interfaces);
  return addresses;
}

}  // namespace

std::string default_odbc_driver() { return "FreeTDS"; }

// As a Windows computer name: the host name up to its first dot.
std::string this_computer_name() {
  const std::string name = host_name();
  return name.substr(0, name.find('.'));
}

std::vector<std::string> this_machine_other_names() {
  std::vector<std::string> names;
  const std::string host = host_name();
  for (const std::string& name : {host, canonical_name(host)}) {
    if (!name.empty()) names.push_back(name);
  }
  for (std::string& address : interface_addresses()) names.push_back(std::move(address));
  return names;
}

}  // namespace rt::odbc
