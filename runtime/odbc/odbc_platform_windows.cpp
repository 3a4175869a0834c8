// winsock2.h before windows.h, iphlpapi.h after both.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

#include <vector>

#include "runtime/odbc/driver_choice.h"
#include "runtime/odbc/odbc_platform.h"
#include "runtime/utf16.h"

namespace rt::odbc {
namespace {

std::string narrow(const std::wstring& text) {
  return utf16_to_utf8(std::u16string(text.begin(), text.end()));
}

std::string address_text(const SOCKET_ADDRESS& address) {
  std::vector<wchar_t> buffer(64);
  DWORD length = static_cast<DWORD>(buffer.size());
  if (WSAAddressToStringW(address.lpSockaddr, address.iSockaddrLength, nullptr, buffer.data(),
                          &length) != 0) {
    return {};
  }
  std::wstring text(buffer.data());
  return narrow(text.substr(0, text.find(L'%')));
}

std::vector<std::string> interface_addresses() {
  WSADATA winsock{};
  if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) return {};
  std::vector<std::string> addresses;
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    result = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                  reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (result == NO_ERROR) {
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
         adapter = adapter->Next) {
      for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
        std::string text = address_text(unicast->Address);
        if (!text.empty()) addresses.push_back(std::move(text));
      }
    }
  }
  WSACleanup();
  return addresses;
}

}  // namespace

std::string default_odbc_driver() {
  return newest_sql_server_driver(installed_odbc_drivers()).value_or("SQL Server");
}

std::string this_computer_name() {
  std::vector<wchar_t> buffer(MAX_COMPUTERNAME_LENGTH + 1);
  DWORD length = static_cast<DWORD>(buffer.size());
  if (!GetComputerNameW(buffer.data(), &length)) return {};
  return narrow(std::wstring(buffer.data(), length));
}

std::vector<std::string> this_machine_other_names() {
  std::vector<std::string> names;
  for (COMPUTER_NAME_FORMAT format : {ComputerNameDnsHostname, ComputerNameDnsFullyQualified}) {
    DWORD length = 0;
    GetComputerNameExW(format, nullptr, &length);
    if (length == 0) continue;
    std::vector<wchar_t> buffer(length + 1);
    length = static_cast<DWORD>(buffer.size());
    if (GetComputerNameExW(format, buffer.data(), &length) && length > 0) {
      names.push_back(narrow(std::wstring(buffer.data(), length)));
    }
  }
  for (std::string& address : interface_addresses()) names.push_back(std::move(address));
  return names;
}

}  // namespace rt::odbc
