// UTF-8 (the engine's texts) <-> UTF-16LE (TDS's texts). Malformed input never fails: a broken
// sequence becomes U+FFFD, as a client may send anything.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/utf16.h"

namespace standin::tds {

using rt::utf16_to_utf8;
using rt::utf8_to_utf16;
// `bytes` must hold whole code units; an odd count throws ProtocolError.
std::string utf16le_bytes_to_utf8(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> utf8_to_utf16le_bytes(std::string_view text);

}  // namespace standin::tds
