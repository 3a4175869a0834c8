// Direct access to one view of HKEY_LOCAL_MACHINE, to prepare and inspect what the installer's
// registry service sees, apart from that service.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace windows_tests {

// The two views of HKEY_LOCAL_MACHINE\SOFTWARE on 64-bit Windows.
inline constexpr REGSAM kView64 = KEY_WOW64_64KEY;
inline constexpr REGSAM kView32 = KEY_WOW64_32KEY;

// Writes a value of `type` (REG_SZ by default), making the key; false when refused.
bool raw_write(REGSAM view, const std::wstring& key, const std::wstring& name,
               const std::wstring& data, DWORD type = REG_SZ);
bool raw_write_dword(REGSAM view, const std::wstring& key, const std::wstring& name, DWORD data);
// A string value's text; nothing when absent or not a string.
std::optional<std::wstring> raw_read(REGSAM view, const std::wstring& key,
                                     const std::wstring& name);
bool raw_key_exists(REGSAM view, const std::wstring& key);
// Removes a key with everything under it, also when a test took the right to write from it.
void raw_delete_tree(REGSAM view, const std::wstring& key);
// Leaves everybody only the right to read `key` (it must exist), as HKEY_LOCAL_MACHINE is
// for a process without elevation.
bool raw_make_read_only(REGSAM view, const std::wstring& key);

}  // namespace windows_tests
