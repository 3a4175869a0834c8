// UTF-8 (the engine's texts) <-> UTF-16LE (TDS's texts). Malformed input never fails: a broken
// sequence becomes U+FFFD, as a client may send anything.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace standin::tds {

std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);
// `bytes` must hold whole code units; an odd count throws ProtocolError.
std::string utf16le_bytes_to_utf8(std::span<const std::uint8_t> bytes);

}  // namespace standin::tds
