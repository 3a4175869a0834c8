#include "standin/server/collation.h"

#include <iconv.h>

#include <cerrno>

namespace standin::tds {
namespace {

std::string code_page_of_lcid(std::uint32_t lcid) {
  switch (lcid & 0x3FF) {  // the primary language decides the code page
    case 0x04:             // Chinese: Taiwan, Hong Kong and Macao use Big5, the rest GBK
      return (lcid == 0x0404 || lcid == 0x0C04 || lcid == 0x1404) ? "CP950" : "CP936";
    case 0x11:
      return "CP932";
    case 0x12:
      return "CP949";
    case 0x1E:
      return "CP874";
    case 0x02:
    case 0x19:
    case 0x22:
    case 0x23:
    case 0x2F:
    case 0x3F:
    case 0x44:
    case 0x50:
      return "CP1251";
    case 0x05:
    case 0x0E:
    case 0x15:
    case 0x18:
    case 0x1A:
    case 0x1B:
    case 0x1C:
    case 0x24:
      return "CP1250";
    case 0x08:
      return "CP1253";
    case 0x1F:
      return "CP1254";
    case 0x0D:
      return "CP1255";
    case 0x01:
    case 0x20:
    case 0x29:
      return "CP1256";
    case 0x25:
    case 0x26:
    case 0x27:
      return "CP1257";
    case 0x2A:
      return "CP1258";
    default:
      return "CP1252";
  }
}

// SQL collations (a non-zero sort id) name their code page through the sort id.
std::string code_page_of_sort_id(std::uint8_t sort_id) {
  if (sort_id >= 30 && sort_id <= 34) return "CP437";
  if (sort_id >= 40 && sort_id <= 49) return "CP850";
  if (sort_id >= 80 && sort_id <= 96) return "CP1250";
  if (sort_id >= 104 && sort_id <= 108) return "CP1251";
  if (sort_id >= 112 && sort_id <= 124) return "CP1253";
  if (sort_id >= 128 && sort_id <= 130) return "CP1254";
  if (sort_id >= 136 && sort_id <= 138) return "CP1255";
  if (sort_id >= 144 && sort_id <= 146) return "CP1256";
  if (sort_id >= 152 && sort_id <= 160) return "CP1257";
  if (sort_id >= 192 && sort_id <= 193) return "CP932";
  if (sort_id >= 194 && sort_id <= 195) return "CP949";
  if (sort_id >= 196 && sort_id <= 197) return "CP950";
  if (sort_id >= 198 && sort_id <= 199) return "CP936";
  return "CP1252";
}

}  // namespace

Collation Collation::from_bytes(std::span<const std::uint8_t, 5> b) {
  return {static_cast<std::uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16)) |
              (static_cast<std::uint32_t>(b[3]) << 24),
          b[4]};
}

std::array<std::uint8_t, 5> Collation::bytes() const {
  return {static_cast<std::uint8_t>(info), static_cast<std::uint8_t>(info >> 8),
          static_cast<std::uint8_t>(info >> 16), static_cast<std::uint8_t>(info >> 24), sort_id};
}

std::string Collation::code_page() const {
  if (utf8()) return "UTF-8";
  return sort_id != 0 ? code_page_of_sort_id(sort_id) : code_page_of_lcid(lcid());
}

std::string decode_code_page(std::span<const std::uint8_t> bytes, const Collation& collation) {
  std::string out;
  iconv_t cd = iconv_open("UTF-8", collation.code_page().c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "CP1252");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes.begin(), bytes.end());

  auto* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
  std::size_t in_left = bytes.size();
  char buffer[1024];
  while (in_left > 0) {
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    std::size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
      out += "\xEF\xBF\xBD";  // skip the byte iconv cannot take
      ++in;
      --in_left;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace standin::tds
