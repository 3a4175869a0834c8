// How table rows are kept on disk, in a table's file and in backup files alike: a sequence of
// frames, one per statement that added rows, so rows are appended without reading what is
// there. A frame is its payload's length and its row count (u32 little-endian each), then the
// rows; a row is one value per column: a tag byte (0 NULL, 1 whole number: 8 bytes, 2 text and
// 3 binary: a u32 length and the bytes). A frame cut short at the end of a file (the server
// stopped while writing it) does not count.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "standin/engine/engine.h"

namespace standin::internal {

using Row = std::vector<Value>;

struct RowFormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kFrameHeaderBytes = 8;
inline constexpr std::size_t kMaxFrameBytes = std::size_t{1} << 30;

// The frame that holds `rows`, header included.
std::string encode_frame(const std::vector<Row>& rows);

// Checks that `payload` holds exactly `row_count` rows of `columns` values each; appends them
// to `out` when it is given. Throws RowFormatError.
void decode_rows(std::string_view payload, std::uint32_t row_count, std::size_t columns,
                 std::vector<Row>* out);

// Reads the frames of a file descriptor from its current offset, up to `limit` bytes, through
// a buffer of its own (one large read at a time, whatever the frames' sizes).
class FrameReader {
 public:
  FrameReader(int fd, std::uint64_t limit);
  struct Frame {
    std::string_view bytes;    // the whole frame, header included
    std::string_view payload;  // its rows
    std::uint32_t rows = 0;
  };
  // The next whole frame, or nullopt at the end (a frame cut short ends it too: see torn()).
  // Throws RowFormatError when a frame header is impossible, std::system_error on a read error.
  std::optional<Frame> next();
  bool torn() const { return torn_; }                   // the data ended inside a frame
  std::uint64_t consumed() const { return consumed_; }  // bytes of the whole frames returned

 private:
  bool fill(std::size_t wanted);  // makes `wanted` bytes available from start_

  int fd_;
  std::uint64_t left_;  // bytes not yet read from fd_
  std::string buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool torn_ = false;
  std::uint64_t consumed_ = 0;
};

}  // namespace standin::internal
