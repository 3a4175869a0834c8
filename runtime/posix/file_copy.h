// Copying one regular file over another path without ever writing through what lies at
// that path: the copy is made in a temporary file beside the target and then takes the
// target's place (renamed there, or swapped with what was there, which is then removed), so
// a symbolic link at the target is replaced, not followed, and a failed copy leaves no
// partial file. The temporary file, ".<name>.<pid>.<n>.<stamp>", carries the process id, so
// that the partial copy of a killed run is removed by the next copy to the same target.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace rt {

struct CopyFailure {
  int error;         // errno
  std::string path;  // the path the failure concerns
};

// Copies `from` to `to` with its modification time and its read-only state (no owner write
// bit); the copy's other access rights are those of a new file in the target folder. With
// `fail_if_exists`, anything already at `to` (even a dangling link) stops the copy. A
// directory at `to`, or a file there without its owner's write bit (read-only), is never
// replaced.
// `progress`, when given, hears the bytes copied and the size after each piece.
using CopyReport = std::function<void(std::uint64_t copied, std::uint64_t size)>;
std::optional<CopyFailure> copy_file_replacing(const std::string& from, const std::string& to,
                                               bool fail_if_exists,
                                               const CopyReport& progress = {});

}  // namespace rt
