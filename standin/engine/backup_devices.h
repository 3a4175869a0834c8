// What BACKUP and RESTORE share: the paths of their devices, reading the media on one, and
// the STATS progress messages ("N percent processed.") sent as the work goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "standin/engine/ast.h"
#include "standin/engine/backup_file.h"
#include "standin/engine/server_files.h"
#include "standin/engine/server_state.h"

namespace standin::internal {

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point start);  // at least 10 ms, as SQL Server reports

// A device path as the server takes it: one without a drive lies in the default backup folder.
std::string device_path(const Expr& disk, ExecContext& context);

struct Device {
  std::string path;  // as reported
  FileDescriptor fd;
  BackupMedia media;
};

// Opens the first device and reads its sets (3201 when it cannot be opened, 3254 when it is
// empty, 3203 when it ends before its last set does, 3241 when it holds no media of ours, each
// followed by 3013 naming `operation`).
Device read_device(const std::vector<Expr>& disks, ExecContext& context, const char* operation);

// The percentages a STATS option reports, up to `last_percent`.
std::vector<int> progress_steps(std::optional<int> stats, int last_percent);

// Sends the steps below 100 percent as the bytes done pass them; 100 percent is the caller's
// to send once the work is complete. Throws DropConnection when the client has gone after a
// step was sent.
class Progress {
 public:
  Progress(std::optional<int> stats, std::uint64_t total_bytes, Output& out);
  void advance(std::uint64_t done_bytes);
  void all_below_100();    // the rest of the steps below 100, at once
  void hundred_percent();  // when STATS asked for it

 private:
  void report(int percent);

  std::vector<int> steps_;
  std::size_t next_ = 0;
  std::uint64_t total_;
  Output& out_;
};

}  // namespace standin::internal
