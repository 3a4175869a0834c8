// UTF-8 inside the program, UTF-16 (wchar_t) at the W calls of the Windows API.
#pragma once

#include <string>
#include <string_view>

#include "runtime/utf16.h"

namespace rt::windows {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16");

inline std::wstring wide(std::string_view utf8) {
  const std::u16string utf16 = utf8_to_utf16(utf8);
  return std::wstring(utf16.begin(), utf16.end());
}

inline std::string narrow(std::wstring_view utf16) {
  return utf16_to_utf8(std::u16string(utf16.begin(), utf16.end()));
}

}  // namespace rt::windows
