#include "runtime/posix/leftovers.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>
#include <system_error>

namespace rt {
namespace {

// How long a folder without a process id is left alone: far longer than any installation.
constexpr std::chrono::hours kUnmarkedFolderAge{24};

// The process id at the start of `text`, up to `end`: digits only.
std::optional<pid_t> leading_pid(std::string_view text, char end) {
  const std::size_t stop = text.find(end);
  if (stop == 0 || stop == std::string_view::npos) return std::nullopt;
  pid_t pid = 0;
  auto [rest, error] = std::from_chars(text.data(), text.data() + stop, pid);
  if (error != std::errc() || rest != text.data() + stop || pid <= 0) return std::nullopt;
  return pid;
}

// lstat of `path` when it is this user's and of `type` (S_IFDIR, S_IFREG), not a link.
std::optional<struct stat> own(const std::filesystem::path& path, mode_t type) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  if ((info.st_mode & S_IFMT) != type || info.st_uid != ::geteuid()) return std::nullopt;
  return info;
}

bool untouched_for(const struct stat& info, std::chrono::seconds age) {
  const auto changed = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
  return std::chrono::system_clock::now() - changed > age;
}

bool is_stale_folder(const std::filesystem::path& path, std::string_view rest) {
  auto info = own(path, S_IFDIR);
  if (!info) return false;
  if (auto pid = leading_pid(rest, '-')) return process_is_gone(*pid);
  // mkdtemp's six characters alone: an earlier release's folder.
  return rest.size() == 6 && untouched_for(*info, kUnmarkedFolderAge);
}

}  // namespace

bool process_is_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

int remove_stale_private_folders(const std::filesystem::path& directory, std::string_view prefix) {
  const std::string start = std::string(prefix) + "-";
  int removed = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(start, 0) != 0) continue;
    if (!is_stale_folder(it->path(), std::string_view(name).substr(start.size()))) continue;
    std::error_code ignored;
    if (std::filesystem::remove_all(it->path(), ignored) > 0) ++removed;
  }
  return removed;
}

std::filesystem::path make_private_folder(const std::filesystem::path& directory,
                                          std::string_view prefix, std::string& error) {
  remove_stale_private_folders(directory, prefix);
  std::string pattern =
      (directory / (std::string(prefix) + "-" + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = std::system_category().message(errno);
    return {};
  }
  return pattern;
}

int remove_stale_partial_copies(const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const std::string start = "." + target.filename().string() + ".";
  int removed = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(start, 0) != 0) continue;
    auto pid = leading_pid(std::string_view(name).substr(start.size()), '.');
    if (!pid || !process_is_gone(*pid) || !own(it->path(), S_IFREG)) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace rt
