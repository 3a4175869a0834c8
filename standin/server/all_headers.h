// ALL_HEADERS, the block that opens SQL batch, RPC and transaction manager requests from
// TDS 7.2 on (transaction descriptor, trace activity). The server has no use for its content;
// it only checks its framing and steps over it.
#pragma once

#include "standin/server/byte_reader.h"
#include "standin/server/tds_version.h"

namespace standin::tds {

// Throws ProtocolError when the block's lengths do not add up.
void skip_all_headers(ByteReader& in, TdsVersion version);

}  // namespace standin::tds
