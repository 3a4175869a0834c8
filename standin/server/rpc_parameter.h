// One parameter of an RPC request: its name, flags, TYPE_INFO and value, decoded into the
// engine's value types (integers, texts, NULL). Exact numerics and floats become their decimal
// text; types the engine has no use for (binary, dates, GUIDs, XML, ...) are reported as a
// problem rather than guessed at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "standin/engine/engine.h"
#include "standin/server/byte_reader.h"
#include "standin/server/protocol_error.h"
#include "standin/server/tds_version.h"

namespace standin::tds {

struct DecodedParameter {
  RpcParameter parameter;
  std::vector<std::uint8_t> type_info;   // as sent, to echo an output parameter's TYPE_INFO
  std::vector<std::uint8_t> raw_value;   // as sent, to echo its value
  std::optional<ProtocolError> problem;  // why the value cannot be given to the engine
};

// Reads the parameter at the reader's position; `ordinal` (1-based) names it in messages.
// Throws ProtocolError when the stream cannot be followed past it.
DecodedParameter read_rpc_parameter(ByteReader& in, TdsVersion version, int ordinal);

}  // namespace standin::tds
