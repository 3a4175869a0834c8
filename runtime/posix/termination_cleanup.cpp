#include "runtime/posix/termination_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace rt {
namespace {

// SIGABRT too: an exception nobody caught ends the process through abort().
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGABRT};
constexpr int kMostFiles = 4;

// Written before `armed` is set and read by the handler only while it is: fixed buffers, so
// that the handler reads nothing that may be freed or moved meanwhile.
char folder_path[PATH_MAX];
char file_paths[kMostFiles][PATH_MAX];
int file_count = 0;
std::atomic<bool> armed{false};
static_assert(std::atomic<bool>::is_always_lock_free);

bool copy_path(char (&to)[PATH_MAX], const std::string& from) {
  if (from.size() >= PATH_MAX) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

extern "C" void remove_then_end(int signal) {
  const int saved = errno;
  if (armed.exchange(false)) {
    for (int i = 0; i < file_count; ++i) ::unlink(file_paths[i]);
    ::rmdir(folder_path);
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  ::raise(signal);  // pending until the handler returns, then ends the process
  errno = saved;
}

void install_handlers_once() {
  static const bool installed = [] {
    for (int signal : kSignals) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0) continue;
      if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = remove_then_end;
      ::sigfillset(&action.sa_mask);
      ::sigaction(signal, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

}  // namespace

void remove_at_termination(const std::filesystem::path& folder,
                           const std::vector<std::string>& file_names) {
  armed = false;
  file_count = 0;
  if (!copy_path(folder_path, folder.string())) return;
  for (const std::string& name : file_names) {
    if (file_count == kMostFiles || !copy_path(file_paths[file_count], (folder / name).string()))
      return;
    ++file_count;
  }
  install_handlers_once();
  armed = true;
}

void forget_removal_at_termination() { armed = false; }

}  // namespace rt
