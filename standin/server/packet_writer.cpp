#include "standin/server/packet_writer.h"

#include <algorithm>

namespace standin::tds {

void PacketWriter::send_packet(std::size_t payload_bytes, bool last) {
  std::size_t length = payload_bytes + kPacketHeaderSize;
  std::uint8_t packet[kMaxPacketSize];
  packet[0] = static_cast<std::uint8_t>(type_);
  packet[1] = last ? packet_status::kEndOfMessage : 0;
  packet[2] = static_cast<std::uint8_t>(length >> 8);
  packet[3] = static_cast<std::uint8_t>(length);
  packet[4] = static_cast<std::uint8_t>(spid_ >> 8);
  packet[5] = static_cast<std::uint8_t>(spid_);
  packet[6] = packet_id_++;
  packet[7] = 0;
  std::copy(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(payload_bytes),
            packet + kPacketHeaderSize);
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(payload_bytes));
  if (!failed_ && !channel_->send(std::span(packet, length))) failed_ = true;
}

void PacketWriter::send_full_packets() {
  // Keep the last full packet's worth back: if the message ends there, that packet is the last.
  while (has_full_packet()) send_packet(payload_size(), false);
}

void PacketWriter::flush() {
  send_full_packets();
  if (!buffer_.empty()) send_packet(buffer_.size(), false);
}

void PacketWriter::end_message() {
  send_full_packets();
  send_packet(buffer_.size(), true);
  packet_id_ = 1;
}

}  // namespace standin::tds
