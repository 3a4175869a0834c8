// Sends the server's answer as TABULAR_RESULT packets no larger than the negotiated packet size.
// Tokens are appended to buffer(); whole packets leave as soon as they are full, flush() sends
// the rest without ending the message, end_message() sends it with END_OF_MESSAGE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "standin/server/channel.h"
#include "standin/server/packet.h"

namespace standin::tds {

class PacketWriter {
 public:
  explicit PacketWriter(Channel& channel) : channel_(&channel) {}

  void set_channel(Channel& channel) { channel_ = &channel; }
  // The type of the packets that leave; TABULAR_RESULT but while TLS is negotiated.
  void set_packet_type(PacketType type) { type_ = type; }

  void set_packet_size(std::size_t size) { packet_size_ = size; }
  std::size_t packet_size() const { return packet_size_; }
  void set_spid(std::uint16_t spid) { spid_ = spid; }

  std::vector<std::uint8_t>& buffer() { return buffer_; }
  // Whether buffer() holds at least one full packet's worth.
  bool has_full_packet() const { return buffer_.size() > payload_size(); }
  void send_full_packets();
  void flush();
  void end_message();
  // Forgets what is buffered and not yet sent (a cancelled request); the message stays open.
  void discard() { buffer_.clear(); }

  // The socket failed (the client went away); everything later is dropped silently.
  bool failed() const { return failed_; }

 private:
  std::size_t payload_size() const { return packet_size_ - kPacketHeaderSize; }
  void send_packet(std::size_t payload_bytes, bool last);

  Channel* channel_;
  PacketType type_ = PacketType::TabularResult;
  std::size_t packet_size_ = kDefaultPacketSize;
  std::uint16_t spid_ = 0;
  std::uint8_t packet_id_ = 1;
  std::vector<std::uint8_t> buffer_;
  bool failed_ = false;
};

}  // namespace standin::tds
