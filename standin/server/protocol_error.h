// A request that breaks the TDS rules. The session either answers it with an error (the
// number and text below become the ERROR token) or, where the stream can no longer be trusted,
// closes the connection.
#pragma once

#include <stdexcept>
#include <string>

namespace standin::tds {

inline constexpr int kMessageBadStream = 4002;    // the TDS protocol stream is incorrect
inline constexpr int kMessageBadRpcType = 8009;   // an RPC parameter's data type is unknown
inline constexpr int kMessageBadRpcValue = 8016;  // an RPC parameter's length or value is wrong

struct ProtocolError : std::runtime_error {
  explicit ProtocolError(const std::string& detail, int message_number = kMessageBadStream)
      : std::runtime_error(detail), number(message_number) {}
  int number;
};

}  // namespace standin::tds
