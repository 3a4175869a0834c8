#include "standin/engine/backup_devices.h"

#include <algorithm>

#include "standin/engine/evaluator.h"
#include "standin/engine/file_messages.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/values.h"

namespace standin::internal {

double seconds_since(Clock::time_point start) {
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return std::max(seconds, 0.010);
}

std::string device_path(const Expr& disk, ExecContext& context) {
  Scope none;
  std::string path = value_text(evaluate(disk, none, context));
  bool has_drive = path.size() >= 2 && path[1] == ':';
  if (!has_drive) path = std::string(kDefaultBackupFolder) + "\\" + path;
  return path;
}

Device read_device(const std::vector<Expr>& disks, ExecContext& context, const char* operation) {
  Device device;
  device.path = device_path(disks.front(), context);
  auto mapped = context.server.map_path(device.path);
  if (!mapped)
    fail({msg::backup_device_error(device.path, kPathNotFound), msg::terminating(operation)});
  int os_error = 0;
  device.fd = open_for_reading(*mapped, os_error);
  if (!device.fd.valid())
    fail({msg::backup_device_error(device.path, os_error), msg::terminating(operation)});
  std::optional<BackupMedia> media;
  MediaDamage damage = MediaDamage::NotOurs;
  try {
    media = read_media(device.fd.get(), &damage);
  } catch (const std::system_error&) {
    fail({msg::backup_device_error(device.path, kAccessDenied), msg::terminating(operation)});
  }
  if (!media) {
    // A real backup keeps a set's header at its start, so SQL Server may still list a backup
    // cut off later on; the stand-in's set description sits at the set's end, so a cut-off
    // backup answers 3203 to the listings as well (the documentation says nothing either way).
    Message problem = damage == MediaDamage::Empty      ? msg::backup_volume_empty(device.path)
                      : damage == MediaDamage::CutShort ? msg::backup_read_past_end(device.path)
                                                        : msg::media_malformed(device.path);
    fail({problem, msg::terminating(operation)});
  }
  device.media = std::move(*media);
  return device;
}

std::vector<int> progress_steps(std::optional<int> stats, int last_percent) {
  std::vector<int> steps;
  if (!stats || *stats <= 0) return steps;
  int step = std::min(*stats, 100);
  for (int percent = step; percent <= last_percent; percent += step) steps.push_back(percent);
  return steps;
}

Progress::Progress(std::optional<int> stats, std::uint64_t total_bytes, Output& out)
    : steps_(progress_steps(stats, 100)), total_(total_bytes), out_(out) {}

void Progress::advance(std::uint64_t done_bytes) {
  while (next_ < steps_.size() && steps_[next_] < 100 && total_ > 0 &&
         done_bytes * 100 >= static_cast<std::uint64_t>(steps_[next_]) * total_) {
    report(steps_[next_++]);
  }
}

void Progress::all_below_100() {
  while (next_ < steps_.size() && steps_[next_] < 100) report(steps_[next_++]);
}

void Progress::hundred_percent() {
  all_below_100();
  if (next_ < steps_.size()) report(steps_[next_++]);
}

// Sending is where SQL Server learns that its client has gone: the statement stops there.
void Progress::report(int percent) {
  out_.message(msg::percent_processed(percent));
  out_.flush();
  if (out_.client_gone()) throw DropConnection{};
}

}  // namespace standin::internal
