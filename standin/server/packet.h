// TDS packets: an 8-byte header (type, status, big-endian length including the header, SPID,
// packet id, window) followed by part of a message. A message spans packets up to the one whose
// status carries END_OF_MESSAGE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace standin::tds {

enum class PacketType : std::uint8_t {
  SqlBatch = 0x01,
  PreTds7Login = 0x02,
  Rpc = 0x03,
  TabularResult = 0x04,
  Attention = 0x06,
  BulkLoad = 0x07,
  FederatedAuthToken = 0x08,
  TransactionManager = 0x0E,
  Login7 = 0x10,
  Sspi = 0x11,
  PreLogin = 0x12,
};

namespace packet_status {
inline constexpr std::uint8_t kEndOfMessage = 0x01;
inline constexpr std::uint8_t kIgnore = 0x02;  // the client abandons the message it was sending
inline constexpr std::uint8_t kResetConnection = 0x08;
inline constexpr std::uint8_t kResetConnectionSkipTran = 0x10;
}  // namespace packet_status

inline constexpr std::size_t kPacketHeaderSize = 8;
inline constexpr std::size_t kMaxPacketSize = 32767;
inline constexpr std::size_t kMinNegotiatedPacketSize = 512;
inline constexpr std::size_t kDefaultPacketSize = 4096;

// One message from the client, reassembled from its packets.
struct ClientMessage {
  PacketType type = PacketType::SqlBatch;
  std::uint8_t first_status = 0;  // status of the first packet (where the reset bits live)
  std::vector<std::uint8_t> payload;

  bool resets_connection() const {
    return (first_status &
            (packet_status::kResetConnection | packet_status::kResetConnectionSkipTran)) != 0;
  }
};

}  // namespace standin::tds
