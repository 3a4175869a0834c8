#include "runtime/windows/windows_registry.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "runtime/windows/wide_text.h"

namespace rt {
namespace {

using windows::narrow;
using windows::wide;

// The 64-bit view comes first; on 32-bit Windows both flags name the one registry there is.
constexpr std::array<REGSAM, 2> kViews = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};

struct KeyPath {
  HKEY root;
  std::wstring subkey;
};

bool same_name(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::optional<KeyPath> parse_key(std::string_view key) {
  static const std::array<std::pair<std::wstring_view, HKEY>, 5> roots = {{
      {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
      {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
      {L"HKEY_USERS", HKEY_USERS},
      {L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
  }};
  std::wstring path = wide(key);
  while (!path.empty() && path.back() == L'\\') path.pop_back();  // "A\B\" is "A\B"
  const std::size_t separator = path.find(L'\\');
  const std::wstring_view root_name = std::wstring_view(path).substr(0, separator);
  for (const auto& [name, root] : roots) {
    if (!same_name(root_name, name)) continue;
    return KeyPath{root, separator == std::wstring::npos ? L"" : path.substr(separator + 1)};
  }
  return std::nullopt;
}

// An open key, closed when it goes.
class OpenKey {
 public:
  OpenKey() = default;
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  HKEY* receive() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The text of a string value, up to its first NUL; nothing for an absent or other value.
std::optional<std::wstring> query_string(HKEY key, const std::wstring& name) {
  std::vector<BYTE> data(256);
  DWORD type = 0;
  for (;;) {
    DWORD size = static_cast<DWORD>(data.size());
    const LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size);
    if (status == ERROR_MORE_DATA) {
      data.resize(size + sizeof(wchar_t));  // the value may change between the two calls
      continue;
    }
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    std::copy_n(data.data(), text.size() * sizeof(wchar_t), reinterpret_cast<BYTE*>(text.data()));
    text.resize(std::min(text.size(), text.find(L'\0')));
    return text;
  }
}

std::vector<std::wstring> enumerate_value_names(HKEY key) {
  DWORD count = 0;
  DWORD longest = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longest,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    return {};
  }
  std::vector<std::wstring> names;
  std::vector<wchar_t> buffer(longest + 1);
  for (DWORD index = 0;; ++index) {
    DWORD length = static_cast<DWORD>(buffer.size());
    const LSTATUS status =
        RegEnumValueW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) {  // a longer name was added meanwhile
      buffer.resize(buffer.size() * 2);
      --index;
      continue;
    }
    if (status != ERROR_SUCCESS) break;
    names.emplace_back(buffer.data(), length);
  }
  return names;
}

}  // namespace

bool WindowsRegistry::read(std::string_view key, std::string_view value_name, std::string& value) {
  const std::optional<KeyPath> path = parse_key(key);
  if (!path) return false;
  const std::wstring name = wide(value_name);
  for (const REGSAM view : kViews) {
    OpenKey open;
    if (RegOpenKeyExW(path->root, path->subkey.c_str(), 0, KEY_QUERY_VALUE | view,
                      open.receive()) != ERROR_SUCCESS) {
      continue;
    }
    if (std::optional<std::wstring> text = query_string(open.get(), name)) {
      value = narrow(*text);
      return true;
    }
  }
  return false;
}

bool WindowsRegistry::write(std::string_view key, std::string_view value_name,
                            std::string_view value) {
  const std::optional<KeyPath> path = parse_key(key);
  if (!path) return false;
  const std::wstring name = wide(value_name);
  const std::wstring data = wide(value);
  const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
  bool stored_everywhere = true;
  for (const REGSAM view : kViews) {
    OpenKey open;
    const bool stored =
        RegCreateKeyExW(path->root, path->subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE | view, nullptr, open.receive(), nullptr) == ERROR_SUCCESS &&
        RegSetValueExW(open.get(), name.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(data.c_str()), bytes) == ERROR_SUCCESS;
    stored_everywhere = stored_everywhere && stored;
  }
  return stored_everywhere;
}

std::vector<std::string> WindowsRegistry::value_names(std::string_view key) {
  const std::optional<KeyPath> path = parse_key(key);
  if (!path) return {};
  std::vector<std::wstring> names;
  for (const REGSAM view : kViews) {
    OpenKey open;
    if (RegOpenKeyExW(path->root, path->subkey.c_str(), 0, KEY_QUERY_VALUE | view,
                      open.receive()) != ERROR_SUCCESS) {
      continue;
    }
    for (std::wstring& name : enumerate_value_names(open.get())) {
      const bool known = std::any_of(names.begin(), names.end(),
                                     [&name](const std::wstring& n) { return same_name(n, name); });
      if (!known) names.push_back(std::move(name));
    }
  }
  std::vector<std::string> out;
  for (const std::wstring& name : names) out.push_back(narrow(name));
  return out;
}

}  // namespace rt
