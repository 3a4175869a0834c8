#include "standin/server/sql_batch.h"

#include "standin/server/all_headers.h"
#include "standin/server/utf16.h"

namespace standin::tds {

std::string parse_sql_batch(std::span<const std::uint8_t> payload, TdsVersion version) {
  ByteReader in(payload);
  skip_all_headers(in, version);
  return utf16le_bytes_to_utf8(in.bytes(in.remaining()));
}

}  // namespace standin::tds
