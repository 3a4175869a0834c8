#include "standin/engine/frame_copy.h"

#include "standin/engine/row_format.h"
#include "standin/engine/server_files.h"

namespace standin::internal {

namespace {
constexpr std::size_t kWriteBytes = std::size_t{1} << 20;
}

FrameCopy copy_frames(int in, std::uint64_t limit, int out, std::size_t columns,
                      const std::function<void(std::uint64_t)>& copied) {
  FrameReader reader(in, limit);
  std::string pending;
  pending.reserve(kWriteBytes);
  FrameCopy result;
  auto flush = [&] {
    write_fully(out, pending);
    result.bytes += pending.size();
    pending.clear();
    if (copied) copied(result.bytes);
  };
  while (auto frame = reader.next()) {
    decode_rows(frame->payload, frame->rows, columns, nullptr);
    if (pending.size() + frame->bytes.size() > kWriteBytes && !pending.empty()) flush();
    if (frame->bytes.size() >= kWriteBytes) {
      write_fully(out, frame->bytes);  // a large frame goes straight through
      result.bytes += frame->bytes.size();
      if (copied) copied(result.bytes);
    } else {
      pending.append(frame->bytes);
    }
  }
  if (!pending.empty()) flush();
  result.torn = reader.torn();
  return result;
}

}  // namespace standin::internal
