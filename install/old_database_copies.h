// The copies the installer makes of an old database just before it drops it, and the marker
// file beside each one while no installation has completed after it. The marker is what lets
// a later run (after the installer was killed, or the machine went down) tell the operator
// where the old data is, and what lets a failed run find the copy to put back. The copies and
// their markers lie in the data folder on the server's machine, which is where the installer
// runs, so the server and the installer see the same files.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "runtime/platform.h"

namespace install {

struct OldDatabaseCopy {
  std::string path;  // as the server names it: "<folder>\<database>_<yyyymmdd_hhmmss>.bak"
  std::string time;  // when it was made, "yyyy-mm-dd hh:mm:ss" (local time)
};

// Reserves the copy of `database` to make in `folder` at `now`: creates the empty file of the
// first second from `now` on whose name is free, so that a copy never replaces an earlier one
// and two installers never write the same file. None when no file could be created (the
// reason in platform.last_error()).
std::optional<OldDatabaseCopy> reserve_copy(rt::Platform& platform, const std::string& folder,
                                            const std::string& database, std::time_t now);

// The marker beside a copy: "<copy>.pending".
std::string pending_marker(const std::string& copy_path);

// Writes the marker; false when it could not (the reason in platform.last_error()).
bool mark_pending(rt::Platform& platform, const OldDatabaseCopy& copy, const std::string& database,
                  const std::string& server);

// Removes the marker: an installation has completed, or the old database is back.
void clear_pending(rt::Platform& platform, const std::string& copy_path);

// The copies of `database` in `folder` whose marker is there, oldest first; a marker whose
// copy is gone is listed too (the caller tells the operator).
std::vector<OldDatabaseCopy> pending_copies(rt::Platform& platform, const std::string& folder,
                                            const std::string& database);

// Every copy of `database` in `folder` ("<database>_<yyyymmdd_hhmmss>.bak"), whether or not
// an installation completed after it: the copies the installer never deletes.
std::vector<std::string> all_copies(rt::Platform& platform, const std::string& folder,
                                    const std::string& database);

}  // namespace install
