// UTF-8 <-> UTF-16 conversion, for wide-character APIs and protocols. Malformed input never
// fails: each broken sequence or lone surrogate becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace rt {

std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

}  // namespace rt
