// Reads requests from a client socket, reassembling messages from any number of packets in any
// TCP segmentation. A packet length outside 8..32767, a message growing beyond the limit or a
// message whose packets change type breaks the framing: the connection is then unusable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "standin/server/channel.h"
#include "standin/server/packet.h"

namespace standin::tds {

class PacketReader {
 public:
  PacketReader(Channel& channel, std::size_t max_message_bytes);
  // From here on bytes come through `channel` (the session moved to TLS or back). Whatever
  // arrived and is not yet read stays.
  void set_channel(Channel& channel) { channel_ = &channel; }

  // Blocks until a whole message has arrived. nullopt: the client closed the connection, the
  // socket failed or the framing broke; the caller then ends the connection.
  std::optional<ClientMessage> next();

  // Without blocking: whether the client has sent an ATTENTION (cancel) while a request runs.
  // The attention packet is consumed; any other data stays buffered for next().
  bool take_attention();
  // Without blocking: whether the client has closed the connection (or the socket failed).
  // Data that arrives meanwhile stays buffered for next().
  bool peer_gone();

 private:
  Received fill(bool blocking);
  // The length of the first packet in the buffer if it has arrived whole; 0 if not yet;
  // nullopt if its header is invalid.
  std::optional<std::size_t> complete_packet_length() const;

  Channel* channel_;
  std::size_t max_message_bytes_;
  std::vector<std::uint8_t> buffer_;
  bool peer_gone_ = false;
  bool framing_broken_ = false;
};

}  // namespace standin::tds
