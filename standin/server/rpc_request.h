// RPC_REQUEST: one or more procedure calls, each by name or by the id of a well-known system
// procedure (sp_executesql, sp_prepare, ...), with their parameters.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "standin/server/rpc_parameter.h"

namespace standin::tds {

struct RpcCall {
  std::string procedure;
  std::vector<DecodedParameter> parameters;
};

// The name of a well-known procedure id, empty for an unknown id.
std::string well_known_procedure(std::uint16_t id);

// Throws ProtocolError when the request cannot be followed to its end.
std::vector<RpcCall> parse_rpc_request(std::span<const std::uint8_t> payload, TdsVersion version);

}  // namespace standin::tds
