#include "install/identifier_chars.h"

#include <algorithm>
#include <iterator>

namespace install {
namespace {

struct CodeRange {
  char32_t first, last;
};

#include "install/identifier_chars_table.inc"

template <std::size_t N>
bool in_ranges(const CodeRange (&ranges)[N], char32_t c) {
  // The ranges are sorted and apart: the one that could hold c is the last starting at or
  // before it.
  const auto after = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                      [](char32_t v, const CodeRange& r) { return v < r.first; });
  return after != std::begin(ranges) && c <= std::prev(after)->last;
}

}  // namespace

bool is_identifier_letter(char32_t c) { return in_ranges(kLetters, c); }

bool is_identifier_digit(char32_t c) { return in_ranges(kDecimalDigits, c); }

}  // namespace install
