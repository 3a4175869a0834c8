// Copies a table's rows between files (a table file and a backup file, either way), a frame
// at a time, checking that every frame holds rows of the table's columns, through buffers of
// bounded size: BACKUP and RESTORE stream whatever the size of the data.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace standin::internal {

struct FrameCopy {
  std::uint64_t bytes = 0;  // whole frames copied
  bool torn = false;        // the data ended inside a frame
};

// Reads from `in` at its offset, up to `limit` bytes, and writes to `out` at its offset;
// `copied` hears the running total now and then. Throws RowFormatError for a frame that is
// not rows of `columns` values, std::system_error for a failed read or write.
FrameCopy copy_frames(int in, std::uint64_t limit, int out, std::size_t columns,
                      const std::function<void(std::uint64_t)>& copied);

}  // namespace standin::internal
