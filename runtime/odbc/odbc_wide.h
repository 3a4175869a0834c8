// Texts to and from the driver's SQLWCHAR (UTF-16 with unixODBC and on Windows).
// Internal to the ODBC backend.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/odbc/odbc_api.h"
#include "runtime/utf16.h"

namespace rt::odbc {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager must use UTF-16");

// NUL-terminated copy for the W calls; the length without the NUL is size() - 1.
inline std::vector<SQLWCHAR> to_wide(std::string_view utf8) {
  const std::u16string utf16 = utf8_to_utf16(utf8);
  std::vector<SQLWCHAR> out(utf16.begin(), utf16.end());
  out.push_back(0);
  return out;
}

inline std::string from_wide(const SQLWCHAR* text, std::size_t length) {
  std::u16string utf16(length, u'\0');
  for (std::size_t i = 0; i < length; ++i) utf16[i] = static_cast<char16_t>(text[i]);
  return utf16_to_utf8(utf16);
}

}  // namespace rt::odbc
