#include "standin/server/packet_reader.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace standin::tds {

PacketReader::PacketReader(int fd, std::size_t max_message_bytes)
    : fd_(fd), max_message_bytes_(max_message_bytes) {}

PacketReader::Fill PacketReader::fill(bool blocking) {
  std::uint8_t chunk[16384];
  for (;;) {
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, blocking ? 0 : MSG_DONTWAIT);
    if (n > 0) {
      buffer_.insert(buffer_.end(), chunk, chunk + n);
      return Fill::Data;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Fill::WouldBlock;
    peer_gone_ = true;
    return Fill::Closed;
  }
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
      if (fill(true) != Fill::Data) return std::nullopt;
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
