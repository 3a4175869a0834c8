#include "standin/engine/row_format.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace standin::internal {

namespace {

enum Tag : std::uint8_t { kNull = 0, kNumber = 1, kText = 2, kBinary = 3 };
constexpr std::size_t kReadBytes = std::size_t{1} << 20;

void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

std::uint32_t get_u32(std::string_view in, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
  return value;
}

void put_text(std::string& out, Tag tag, const std::string& text) {
  out.push_back(static_cast<char>(tag));
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

}  // namespace

std::string encode_frame(const std::vector<Row>& rows) {
  std::string out(kFrameHeaderBytes, '\0');
  for (const auto& row : rows) {
    for (const auto& value : row) {
      if (const auto* number = std::get_if<std::int64_t>(&value)) {
        out.push_back(static_cast<char>(kNumber));
        auto bits = static_cast<std::uint64_t>(*number);
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(bits >> (8 * i)));
      } else if (const auto* text = std::get_if<std::string>(&value)) {
        put_text(out, kText, *text);
      } else if (const auto* bytes = std::get_if<Bytes>(&value)) {
        put_text(out, kBinary, bytes->data);
      } else {
        out.push_back(static_cast<char>(kNull));
      }
    }
  }
  std::string header;
  put_u32(header, static_cast<std::uint32_t>(out.size() - kFrameHeaderBytes));
  put_u32(header, static_cast<std::uint32_t>(rows.size()));
  out.replace(0, kFrameHeaderBytes, header);
  return out;
}

void decode_rows(std::string_view payload, std::uint32_t row_count, std::size_t columns,
                 std::vector<Row>* out) {
  std::size_t at = 0;
  auto need = [&](std::size_t bytes) {
    if (payload.size() - at < bytes) throw RowFormatError("a row runs past its frame");
  };
  for (std::uint32_t r = 0; r < row_count; ++r) {
    Row row;
    if (out != nullptr) row.reserve(columns);
    for (std::size_t c = 0; c < columns; ++c) {
      need(1);
      auto tag = static_cast<std::uint8_t>(payload[at++]);
      if (tag == kNull) {
        if (out != nullptr) row.emplace_back();
      } else if (tag == kNumber) {
        need(8);
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
          bits =
              (bits << 8) | static_cast<unsigned char>(payload[at + static_cast<std::size_t>(i)]);
        at += 8;
        if (out != nullptr) row.emplace_back(static_cast<std::int64_t>(bits));
      } else if (tag == kText || tag == kBinary) {
        need(4);
        std::uint32_t length = get_u32(payload, at);
        at += 4;
        need(length);
        if (out != nullptr) {
          std::string data(payload.substr(at, length));
          if (tag == kText) {
            row.emplace_back(std::move(data));
          } else {
            row.emplace_back(Bytes{std::move(data)});
          }
        }
        at += length;
      } else {
        throw RowFormatError("a value of an unknown kind");
      }
    }
    if (out != nullptr) out->push_back(std::move(row));
  }
  if (at != payload.size()) throw RowFormatError("a frame holds more than its rows");
}

FrameReader::FrameReader(int fd, std::uint64_t limit) : fd_(fd), left_(limit) {}

bool FrameReader::fill(std::size_t wanted) {
  if (end_ - start_ >= wanted) return true;
  if (start_ > 0) {  // keep what is left at the front
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  if (buffer_.size() < std::max(wanted, kReadBytes)) buffer_.resize(std::max(wanted, kReadBytes));
  while (end_ < wanted && left_ > 0) {
    std::size_t room = std::min<std::uint64_t>(buffer_.size() - end_, left_);
    ssize_t n = ::read(fd_, buffer_.data() + end_, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "read");
    if (n == 0) {
      left_ = 0;
      break;
    }
    end_ += static_cast<std::size_t>(n);
    left_ -= static_cast<std::uint64_t>(n);
  }
  return end_ - start_ >= wanted;
}

std::optional<FrameReader::Frame> FrameReader::next() {
  if (!fill(kFrameHeaderBytes)) {
    torn_ = end_ > start_;
    return std::nullopt;
  }
  std::string_view header(buffer_.data() + start_, kFrameHeaderBytes);
  std::uint32_t payload_bytes = get_u32(header, 0);
  std::uint32_t rows = get_u32(header, 4);
  if (payload_bytes > kMaxFrameBytes || (rows == 0 && payload_bytes != 0))
    throw RowFormatError("an impossible frame header");
  std::size_t total = kFrameHeaderBytes + payload_bytes;
  if (!fill(total)) {
    torn_ = true;
    return std::nullopt;
  }
  Frame frame;
  frame.bytes = std::string_view(buffer_.data() + start_, total);
  frame.payload = frame.bytes.substr(kFrameHeaderBytes);
  frame.rows = rows;
  start_ += total;
  consumed_ += total;
  return frame;
}

}  // namespace standin::internal
