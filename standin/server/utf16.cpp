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

}  // namespace standin::tds
