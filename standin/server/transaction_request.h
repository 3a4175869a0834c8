// TRANSACTION_MANAGER requests: how some client libraries begin, commit and roll back
// transactions instead of sending the T-SQL statements.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "standin/server/tds_version.h"

namespace standin::tds {

struct TransactionRequest {
  enum class Kind : std::uint16_t {
    GetDtcAddress = 0,
    Propagate = 1,
    Begin = 5,
    Promote = 6,
    Commit = 7,
    Rollback = 8,
    Save = 9,
  };
  Kind kind = Kind::Begin;
  std::uint8_t isolation_level = 0;  // 0: unchanged
  std::string name;
  bool begin_after = false;  // a commit or rollback that starts a new transaction at once
  std::uint8_t next_isolation_level = 0;
  std::string next_name;
};

// Throws ProtocolError for a malformed or unknown request.
TransactionRequest parse_transaction_request(std::span<const std::uint8_t> payload,
                                             TdsVersion version);

// "SET TRANSACTION ISOLATION LEVEL ..." for a TDS isolation level; empty for 0 or unknown.
std::string isolation_level_statement(std::uint8_t level);

}  // namespace standin::tds
