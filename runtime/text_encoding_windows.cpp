// Conversion to UTF-8 with the Windows code-page functions. UTF-16 needs no code page: it is
// converted by the program's own UTF-16 decoder, which rejects nothing, so a broken UTF-16
// file is checked here for unpaired surrogates first.
#include <windows.h>

#include <climits>
#include <cstddef>

#include "runtime/text_encoding.h"
#include "runtime/utf16.h"

namespace rt {
namespace {

constexpr UINT kGb18030CodePage = 54936;
constexpr UINT kGbkCodePage = 936;

// GB18030 where the system has it. Wine (8) lacks it and reads GBK, its two-byte part, which
// holds every character of GB2312; a four-byte sequence then makes the text undecodable.
UINT chinese_code_page() {
  static const UINT code_page = IsValidCodePage(kGb18030CodePage) ? kGb18030CodePage : kGbkCodePage;
  return code_page;
}

std::optional<std::u16string> utf16_units(std::string_view bytes, bool little_endian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(little_endian ? (b << 8 | a) : (a << 8 | b));
  }
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
        return std::nullopt;
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    }
  }
  return units;
}

}  // namespace

std::optional<std::string> convert_to_utf8(std::string_view bytes, SourceEncoding encoding) {
  if (encoding != SourceEncoding::gb18030) {
    auto units = utf16_units(bytes, encoding == SourceEncoding::utf16le);
    if (!units) return std::nullopt;
    return utf16_to_utf8(*units);
  }
  if (bytes.empty()) return std::string();
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const int length = static_cast<int>(bytes.size());
  const UINT code_page = chinese_code_page();
  const int wide_length =
      MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
  if (wide_length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), length, wide.data(),
                      wide_length);
  return utf16_to_utf8(std::u16string(wide.begin(), wide.end()));
}

}  // namespace rt
