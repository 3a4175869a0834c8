#include "standin/server/utf16.h"

#include "standin/server/protocol_error.h"

namespace standin::tds {

std::string utf16le_bytes_to_utf8(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 2 != 0) throw ProtocolError("A Unicode text has an odd number of bytes.");
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return utf16_to_utf8(units);
}

std::vector<std::uint8_t> utf8_to_utf16le_bytes(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (char16_t c : utf8_to_utf16(text)) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

}  // namespace standin::tds
