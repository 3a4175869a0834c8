#include "standin/server/packet_reader.h"

namespace standin::tds {

PacketReader::PacketReader(Channel& channel, std::size_t max_message_bytes)
    : channel_(&channel), max_message_bytes_(max_message_bytes) {}

Received PacketReader::fill(bool blocking) {
  Received received = channel_->receive(buffer_, blocking);
  if (received == Received::Closed) peer_gone_ = true;
  return received;
}

std::optional<std::size_t> PacketReader::complete_packet_length() const {
  if (buffer_.size() < kPacketHeaderSize) return 0;
  std::size_t length = (std::size_t{buffer_[2]} << 8) | buffer_[3];
  if (length < kPacketHeaderSize || length > kMaxPacketSize) return std::nullopt;
  return buffer_.size() >= length ? length : 0;
}

std::optional<ClientMessage> PacketReader::next() {
  ClientMessage message;
  bool started = false;
  for (;;) {
    if (framing_broken_) return std::nullopt;
    auto length = complete_packet_length();
    if (!length) {
      framing_broken_ = true;
      return std::nullopt;
    }
    if (*length == 0) {
      if (fill(true) != Received::Data) return std::nullopt;
      continue;
    }
    auto type = static_cast<PacketType>(buffer_[0]);
    std::uint8_t status = buffer_[1];
    if (!started) {
      message.type = type;
      message.first_status = status;
      started = true;
    } else if (type != message.type) {
      framing_broken_ = true;
      return std::nullopt;
    }
    if (message.payload.size() + (*length - kPacketHeaderSize) > max_message_bytes_) {
      framing_broken_ = true;
      return std::nullopt;
    }
    message.payload.insert(message.payload.end(), buffer_.begin() + kPacketHeaderSize,
                           buffer_.begin() + static_cast<std::ptrdiff_t>(*length));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(*length));
    if (status & packet_status::kEndOfMessage) {
      if (status & packet_status::kIgnore) {  // abandoned by the client: start over
        message = ClientMessage{};
        started = false;
        continue;
      }
      return message;
    }
  }
}

bool PacketReader::take_attention() {
  if (!peer_gone_) fill(false);
  auto length = complete_packet_length();
  if (!length || *length == 0) return false;
  if (static_cast<PacketType>(buffer_[0]) != PacketType::Attention) return false;
  buffer_.erase(buffer_.begin(), buffer_.begin() + *length);
  return true;
}

bool PacketReader::peer_gone() {
  if (!peer_gone_) fill(false);
  return peer_gone_;
}

}  // namespace standin::tds
