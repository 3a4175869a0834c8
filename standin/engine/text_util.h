// Text rules of the server's default collation: names and values compare without regard to
// ASCII case, and trailing blanks do not count when values are compared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin::internal {

std::string to_upper_ascii(std::string_view text);
std::string to_lower_ascii(std::string_view text);
bool iequals(std::string_view a, std::string_view b);

std::string_view trim_trailing_blanks(std::string_view text);
std::string_view trim_blanks(std::string_view text);

// Compares two values as the collation does: case-insensitive, trailing blanks ignored.
int compare_text(std::string_view a, std::string_view b);

// Length as nchar/nvarchar counts it (UTF-16 code units).
std::size_t utf16_length(std::string_view utf8);
// Length as char/varchar counts it in a double-byte code page: one byte for ASCII, two for
// anything else.
std::size_t code_page_length(std::string_view utf8);
// The first `count` characters (code points) of a UTF-8 text.
std::string utf8_prefix(std::string_view utf8, std::size_t count);

// A whole number as SQL Server converts text to int: blanks around, optional sign; empty
// text is 0.
std::optional<std::int64_t> parse_integer(std::string_view text);

// Bytes as upper-case hexadecimal digits, and back (nullopt for anything else).
std::string to_hex(std::string_view bytes);
std::optional<std::string> from_hex(std::string_view digits);

// 1-based line of `offset` within `text`.
int line_of(std::string_view text, std::size_t offset);

}  // namespace standin::internal
