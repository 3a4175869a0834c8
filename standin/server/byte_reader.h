// Bounds-checked reading of a received message: every read past the end throws ProtocolError,
// so no length or offset from the client can make the server read outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "standin/server/protocol_error.h"

namespace standin::tds {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }
  bool at_end() const { return pos_ == data_.size(); }
  std::uint8_t peek() const {
    need(1);
    return data_[pos_];
  }

  std::uint8_t u8() {
    need(1);
    return data_[pos_++];
  }
  std::uint16_t u16le() { return static_cast<std::uint16_t>(little(2)); }
  std::uint32_t u32le() { return static_cast<std::uint32_t>(little(4)); }
  std::uint64_t u64le() { return little(8); }
  std::uint16_t u16be() {
    need(2);
    auto value = static_cast<std::uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
    pos_ += 2;
    return value;
  }

  std::span<const std::uint8_t> bytes(std::size_t count) {
    need(count);
    auto part = data_.subspan(pos_, count);
    pos_ += count;
    return part;
  }
  void skip(std::size_t count) { bytes(count); }

 private:
  void need(std::size_t count) const {
    if (count > remaining()) throw ProtocolError("The stream ended unexpectedly.");
  }
  std::uint64_t little(std::size_t width) {
    need(width);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{data_[pos_ + i]} << (8 * i);
    pos_ += width;
    return value;
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace standin::tds
