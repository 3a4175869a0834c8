// String services the windows use: texts are UTF-8; positions and lengths count characters.
#pragma once

#include <string>
#include <string_view>

namespace rt {

std::string blank_string(std::size_t n);
// `chars` repeated (and cut) to n characters.
std::string fill_string(std::string_view chars, std::size_t n);
// 1-based character position of `part` in `text`, 0 when absent.
std::size_t find_text(std::string_view text, std::string_view part);
// Blanks cut at both ends.
std::string trim_text(std::string_view text);
// The text with A-Z as a-z; other characters, UTF-8 included, unchanged. Names that SQL
// Server, ODBC and Windows match without regard to case are compared this way.
std::string ascii_lowercase(std::string_view text);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);
// The text on one line: its line breaks ("\r\n", "\n", "\r") become blanks.
std::string one_line(std::string_view text);
// Formats a whole number with a picture of '0' and '#' digit places: "0000" zero-pads to four.
std::string format_value(long long number, std::string_view picture);

}  // namespace rt
