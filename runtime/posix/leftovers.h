// What runs that were killed (or whose machine went down) leave behind, and its removal by a
// later run. A run marks what it leaves with its process id; what carries the id of a
// process that is gone is a leftover. A process that is alive, or whose state this user
// cannot see, keeps its files, so two runs at once never take each other's.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace rt {

// True only when no process with that id exists.
bool process_is_gone(pid_t pid);

// The private temporary folder of this process: "<directory>/<prefix>-<pid>-XXXXXX", made
// only this user can enter. Folders "<prefix>-<pid>-*" of processes that are gone are
// removed first, and "<prefix>-XXXXXX" (of releases that did not write the id) untouched for
// a day; only folders of this user, never through a link. Empty, with the reason in `error`,
// when the folder cannot be made.
std::filesystem::path make_private_folder(const std::filesystem::path& directory,
                                          std::string_view prefix, std::string& error);

// Removes the leftovers make_private_folder removes; returns how many it removed.
int remove_stale_private_folders(const std::filesystem::path& directory, std::string_view prefix);

// Removes the hidden partial copies ".<name>.<pid>.*" beside `target` (see file_copy.h) of
// processes that are gone; returns how many it removed.
int remove_stale_partial_copies(const std::filesystem::path& target);

}  // namespace rt
