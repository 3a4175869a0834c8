// The 5-byte TDS collation: which code page single-byte texts use, and the server's own
// collation, Chinese_PRC_CI_AS, sent at login and with every Unicode column.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace standin::tds {

struct Collation {
  std::uint32_t info = 0;  // LCID in bits 0-19, comparison flags in 20-27, version in 28-31
  std::uint8_t sort_id = 0;

  static Collation from_bytes(std::span<const std::uint8_t, 5> bytes);
  std::array<std::uint8_t, 5> bytes() const;
  std::uint32_t lcid() const { return info & 0xFFFFF; }
  bool utf8() const { return (info & (1u << 26)) != 0; }
  // iconv's name of the code page of non-Unicode texts under this collation.
  std::string code_page() const;
};

// Chinese_PRC_CI_AS: LCID 0x0804, ignore case, width and kana (but not accents).
inline constexpr Collation kServerCollation{0x00D00804, 0};

// Decodes non-Unicode text in the collation's code page to UTF-8; undecodable bytes become U+FFFD.
std::string decode_code_page(std::span<const std::uint8_t> bytes, const Collation& collation);

}  // namespace standin::tds
