// A folder that must not outlive the process when SIGINT, SIGTERM, SIGHUP or SIGABRT ends it
// (an operator's Ctrl+C, kill, a closed terminal, an exception nobody caught), which would
// otherwise end it without running any code. The handler only unlinks the folder's files and
// removes the folder, calls that are safe in a signal handler, then lets the signal end the process
// as it would have. A signal whose action the program has set itself is left alone.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace rt {

// One folder per process; a later call replaces the earlier. `file_names` are the names the
// folder may hold. Call it before the files are made, from one thread.
void remove_at_termination(const std::filesystem::path& folder,
                           const std::vector<std::string>& file_names);

// The folder was removed by the program itself: the handler leaves everything alone.
void forget_removal_at_termination();

}  // namespace rt
