#include "standin/server/all_headers.h"

namespace standin::tds {

void skip_all_headers(ByteReader& in, TdsVersion version) {
  if (!has_all_headers(version)) return;
  std::uint32_t total = in.u32le();
  if (total < 4 || total - 4 > in.remaining())
    throw ProtocolError("The request headers are longer than the request.");
  ByteReader headers(in.bytes(total - 4));
  while (!headers.at_end()) {
    std::uint32_t length = headers.u32le();
    if (length < 6 || length - 4 > headers.remaining())
      throw ProtocolError("A request header has an invalid length.");
    headers.skip(length - 4);
  }
}

}  // namespace standin::tds
