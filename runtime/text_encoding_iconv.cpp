// Conversion to UTF-8 with glibc's iconv.
#include <iconv.h>

#include <cerrno>
#include <cstddef>

#include "runtime/text_encoding.h"

namespace rt {
namespace {

const char* iconv_name(SourceEncoding encoding) {
  switch (encoding) {
    case SourceEncoding::utf16le:
      return "UTF-16LE";
    case SourceEncoding::utf16be:
      return "UTF-16BE";
    case SourceEncoding::gb18030:
      return "GB18030";
  }
  return "GB18030";
}

}  // namespace

std::optional<std::string> convert_to_utf8(std::string_view bytes, SourceEncoding encoding) {
  iconv_t converter = iconv_open("UTF-8", iconv_name(encoding));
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

}  // namespace rt
