#include "tests/windows/raw_registry.h"

#include <sddl.h>

#include <vector>

namespace windows_tests {
namespace {

bool set_security(REGSAM view, const std::wstring& key, const wchar_t* sddl) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, WRITE_DAC | view, &handle) !=
      ERROR_SUCCESS) {
    return false;
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  bool ok = ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                                 nullptr) &&
            RegSetKeySecurity(handle, DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
  if (descriptor != nullptr) LocalFree(descriptor);
  RegCloseKey(handle);
  return ok;
}

}  // namespace

bool raw_write(REGSAM view, const std::wstring& key, const std::wstring& name,
               const std::wstring& data, DWORD type) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                      &handle, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
  const bool ok =
      RegSetValueExW(handle, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                     bytes) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return ok;
}

bool raw_write_dword(REGSAM view, const std::wstring& key, const std::wstring& name, DWORD data) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                      &handle, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const bool ok =
      RegSetValueExW(handle, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                     sizeof data) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return ok;
}

std::optional<std::wstring> raw_read(REGSAM view, const std::wstring& key,
                                     const std::wstring& name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | view, &handle) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<wchar_t> data(4096);
  DWORD type = 0;
  auto size = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
  const LSTATUS status = RegQueryValueExW(handle, name.c_str(), nullptr, &type,
                                          reinterpret_cast<BYTE*>(data.data()), &size);
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return std::wstring(data.data(), size / sizeof(wchar_t)).c_str();
}

bool raw_key_exists(REGSAM view, const std::wstring& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, &handle) !=
      ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(handle);
  return true;
}

void raw_delete_tree(REGSAM view, const std::wstring& key) {
  set_security(view, key, L"D:P(A;;KA;;;WD)");  // back to full access for everybody
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS | view, &handle) ==
      ERROR_SUCCESS) {
    RegDeleteTreeW(handle, nullptr);
    RegCloseKey(handle);
  }
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), view, 0);
}

bool raw_make_read_only(REGSAM view, const std::wstring& key) {
  return set_security(view, key, L"D:P(A;;KR;;;WD)");
}

}  // namespace windows_tests
