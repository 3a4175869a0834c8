// SQL_BATCH: the request's text, UCS-2LE on the wire, handed to the engine as UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "standin/server/tds_version.h"

namespace standin::tds {

// Throws ProtocolError on a malformed request.
std::string parse_sql_batch(std::span<const std::uint8_t> payload, TdsVersion version);

}  // namespace standin::tds
