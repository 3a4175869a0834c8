// Decoding the text files the installer reads (settings file, registry stand-in). Files
// written by Windows tools come as UTF-8 (with or without a byte order mark), as UTF-16
// with a byte order mark, or in the Chinese ANSI code page; everything inside the program
// is UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rt {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The UTF-8 text of a file's bytes. A UTF-16 byte order mark selects UTF-16; a UTF-8 one
// is dropped; text that is not valid UTF-8 is read as GB18030. Nothing when the bytes
// cannot be decoded.
std::optional<std::string> decode_text_file(std::string_view bytes);

// The encodings decode_text_file() converts from, through the platform's own converter.
enum class SourceEncoding { utf16le, utf16be, gb18030 };

// The whole of `bytes` in UTF-8; nothing on an invalid or incomplete sequence.
std::optional<std::string> convert_to_utf8(std::string_view bytes, SourceEncoding encoding);

}  // namespace rt
