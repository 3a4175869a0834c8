#include "runtime/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>

namespace rt {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// Converts the whole of `bytes` from `encoding` to UTF-8 with glibc's iconv; nothing on an
// invalid or incomplete sequence.
std::optional<std::string> convert_to_utf8(std::string_view bytes, const char* encoding) {
  iconv_t converter = iconv_open("UTF-8", encoding);
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;

  std::string out(bytes.size() * 2 + 16, '\0');
  // iconv takes a non-const input pointer but does not write through it.
  char* in_ptr = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  std::size_t produced = 0;
  bool ok = true;
  while (in_left > 0) {
    char* out_ptr = out.data() + produced;
    std::size_t out_left = out.size() - produced;
    std::size_t result = iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left);
    produced = out.size() - out_left;
    if (result != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    ok = false;  // EILSEQ or EINVAL: not text in this encoding
    break;
  }
  iconv_close(converter);
  if (!ok) return std::nullopt;
  out.resize(produced);
  return out;
}

// Length of the UTF-8 sequence starting at `lead`, or 0 for a byte that cannot start one.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = sequence_length(lead);
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    if (length > 1) {
      auto second = static_cast<unsigned char>(text[i + 1]);
      if (lead == 0xE0 && second < 0xA0) return false;   // overlong
      if (lead == 0xED && second >= 0xA0) return false;  // surrogate
      if (lead == 0xF0 && second < 0x90) return false;   // overlong
      if (lead == 0xF4 && second >= 0x90) return false;  // past U+10FFFF
    }
    i += length;
  }
  return true;
}

std::optional<std::string> decode_text_file(std::string_view bytes) {
  if (bytes.starts_with(kUtf16LeBom)) {
    return convert_to_utf8(bytes.substr(kUtf16LeBom.size()), "UTF-16LE");
  }
  if (bytes.starts_with(kUtf16BeBom)) {
    return convert_to_utf8(bytes.substr(kUtf16BeBom.size()), "UTF-16BE");
  }
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return convert_to_utf8(bytes, "GB18030");
}

}  // namespace rt
