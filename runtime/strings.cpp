#include "runtime/strings.h"

#include <algorithm>
#include <vector>

namespace rt {
namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offset just past the character starting at `pos`. A stray continuation byte counts as
// a character of its own, so broken text never loops or reads out of bounds.
std::size_t next_character(std::string_view text, std::size_t pos) {
  ++pos;
  while (pos < text.size() && is_continuation_byte(text[pos])) ++pos;
  return pos;
}

std::size_t count_characters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos = next_character(text, pos)) ++count;
  return count;
}

bool is_digit_place(char c) { return c == '0' || c == '#'; }

// Lays the decimal digits of `magnitude` into the digit places of an integer picture, from
// the right: '0' shows a zero where the number has no digit, '#' shows nothing, digits beyond
// the places go in front of the leftmost place, a ',' among the places asks for thousands
// separators and any other character stands as it is. Without any place, the digits follow
// the picture's text.
std::string fill_integer_picture(unsigned long long magnitude, std::string_view picture) {
  std::size_t leftmost_place = picture.find_first_of("0#");
  std::string digits = magnitude == 0 ? std::string() : std::to_string(magnitude);
  if (leftmost_place == std::string_view::npos) return std::string(picture) + digits;

  std::size_t rightmost_place = picture.find_last_of("0#");
  bool grouped = picture.substr(leftmost_place, rightmost_place - leftmost_place).find(',') !=
                 std::string_view::npos;
  std::size_t leftmost_zero = picture.find('0');
  if (leftmost_zero != std::string_view::npos) {
    auto shown = static_cast<std::size_t>(
        std::count_if(picture.begin() + static_cast<std::ptrdiff_t>(leftmost_zero), picture.end(),
                      is_digit_place));
    if (digits.size() < shown) digits.insert(0, shown - digits.size(), '0');
  }

  std::string reversed;
  std::size_t next = digits.size();  // digits are taken from the right
  std::size_t emitted = 0;
  auto emit_digit = [&] {
    if (grouped && emitted > 0 && emitted % 3 == 0) reversed.push_back(',');
    reversed.push_back(digits[--next]);
    ++emitted;
  };
  for (std::size_t i = picture.size(); i-- > 0;) {
    char c = picture[i];
    if (is_digit_place(c)) {
      if (next > 0) emit_digit();
      if (i == leftmost_place) {
        while (next > 0) emit_digit();
      }
    } else if (c != ',' || i < leftmost_place || i > rightmost_place) {
      reversed.push_back(c);
    }
  }
  return std::string(reversed.rbegin(), reversed.rend());
}

// The places after the decimal point of a whole number: zeros for '0', nothing for '#'. The
// point itself goes when no place shows.
std::string fill_fraction_picture(std::string_view picture) {
  std::string out;
  bool shows_digit = false;
  for (char c : picture) {
    if (c == '0') shows_digit = true;
    if (c != '#') out.push_back(c);
  }
  return shows_digit ? "." + out : out;
}

std::string format_section(unsigned long long magnitude, std::string_view section) {
  std::size_t point = section.find('.');
  std::string out = fill_integer_picture(magnitude, section.substr(0, point));
  if (point != std::string_view::npos) out += fill_fraction_picture(section.substr(point + 1));
  return out;
}

}  // namespace

std::string blank_string(std::size_t n) { return std::string(n, ' '); }

std::string fill_string(std::string_view chars, std::size_t n) {
  std::string out;
  if (chars.empty()) return out;
  std::size_t pos = 0;
  for (std::size_t count = 0; count < n; ++count) {
    std::size_t end = next_character(chars, pos);
    out.append(chars.substr(pos, end - pos));
    pos = end == chars.size() ? 0 : end;
  }
  return out;
}

std::size_t find_text(std::string_view text, std::string_view part) {
  if (part.empty()) return 0;
  std::size_t at = text.find(part);
  if (at == std::string_view::npos) return 0;
  return count_characters(text.substr(0, at)) + 1;
}

// Only spaces are blanks here: a tab or line break is kept, as the windows' texts expect.
std::string trim_text(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string format_value(long long number, std::string_view picture) {
  if (picture.empty()) return std::to_string(number);

  // Up to three sections: positive;negative;zero.
  std::vector<std::string_view> sections;
  for (std::size_t start = 0;;) {
    std::size_t end = picture.find(';', start);
    sections.push_back(picture.substr(start, end - start));
    if (end == std::string_view::npos || sections.size() == 3) break;
    start = end + 1;
  }

  auto magnitude = static_cast<unsigned long long>(number);
  if (number < 0) magnitude = 0ULL - magnitude;  // also right for the smallest long long

  if (number == 0 && sections.size() == 3) return format_section(0, sections[2]);
  if (number < 0 && sections.size() >= 2) return format_section(magnitude, sections[1]);
  std::string out = format_section(magnitude, sections[0]);
  return number < 0 ? "-" + out : out;
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lowercase(a) == ascii_lowercase(b);
}

std::string one_line(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += (text[i] == '\n' || text[i] == '\r') ? ' ' : text[i];
  }
  return out;
}

}  // namespace rt
