#include "runtime/posix/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>
#include <vector>

#include "runtime/posix/file_copy.h"
#include "runtime/posix/service_restart.h"
#include "runtime/strings.h"

namespace rt {

PosixPlatform::PosixPlatform(std::string drive_root) : drive_root_(std::move(drive_root)) {}

std::string PosixPlatform::map_path(std::string_view path) const {
  return map_windows_path(path, drive_root_);
}

bool PosixPlatform::fail(int error, const std::string& path) {
  last_error_ = path + ": " + std::system_category().message(error);
  return false;
}

std::string PosixPlatform::current_directory() {
  std::vector<char> buffer(PATH_MAX);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      fail(errno, ".");
      return {};
    }
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// Windows computer names are short: the host name up to its first dot.
std::string PosixPlatform::computer_name() {
  std::vector<char> buffer(HOST_NAME_MAX + 1, '\0');
  if (::gethostname(buffer.data(), buffer.size() - 1) != 0) return {};
  std::string name = buffer.data();
  return name.substr(0, name.find('.'));
}

bool PosixPlatform::file_exists(std::string_view path) {
  struct stat info {};
  return ::stat(map_path(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PosixPlatform::copy_file(std::string_view from, std::string_view to, bool fail_if_exists) {
  return copy_file_reporting(from, to, fail_if_exists, {});
}

bool PosixPlatform::copy_file_reporting(std::string_view from, std::string_view to,
                                        bool fail_if_exists, const CopyProgress& progress) {
  auto failure = copy_file_replacing(map_path(from), map_path(to), fail_if_exists, progress);
  if (failure) return fail(failure->error, failure->path);
  return true;
}

// Only the read-only bit has a meaning here; every other value (0, normal, archive...) makes
// the file writable by its owner again.
// A link is left alone: changing its target's permissions would reach through the link to a
// file the installer never made.
bool PosixPlatform::set_file_attributes(std::string_view path, unsigned attributes) {
  std::string local = map_path(path);
  struct stat info {};
  if (::lstat(local.c_str(), &info) != 0) return fail(errno, local);
  if (S_ISLNK(info.st_mode)) return fail(ELOOP, local);
  mode_t mode = info.st_mode & 07777;
  mode = (attributes & kReadOnly) != 0 ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
  if (::chmod(local.c_str(), mode) != 0) return fail(errno, local);
  return true;
}

// A read-only file is not deleted, as on Windows; a link is removed, not its target.
bool PosixPlatform::delete_file(std::string_view path) {
  std::string local = map_path(path);
  struct stat info {};
  if (::lstat(local.c_str(), &info) != 0) return fail(errno, local);
  if (S_ISDIR(info.st_mode)) return fail(EISDIR, local);
  if (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) return fail(EACCES, local);
  if (::unlink(local.c_str()) != 0) return fail(errno, local);
  return true;
}

std::vector<std::string> PosixPlatform::file_names(std::string_view folder) {
  std::vector<std::string> names;
  const std::string local = map_path(folder);
  DIR* directory = ::opendir(local.c_str());
  if (directory == nullptr) {
    fail(errno, local);
    return names;
  }
  while (const dirent* entry = ::readdir(directory)) {
    struct stat info {};
    const std::string path = local + "/" + entry->d_name;
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(entry->d_name);
  }
  ::closedir(directory);
  return names;
}

std::optional<std::uint64_t> PosixPlatform::file_size(std::string_view path) {
  struct stat info {};
  if (::stat(map_path(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

// Flushed to the disk before it returns: the file may have to tell a later run, after the
// machine itself went down, where an old database was copied.
bool PosixPlatform::write_file(std::string_view path, std::string_view content) {
  const std::string local = map_path(path);
  const int fd = ::open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(errno, local);
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = written < 0 ? errno : ENOSPC;
      ::close(fd);
      return fail(error, local);
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(error, local);
  }
  if (::close(fd) != 0) return fail(errno, local);
  return true;
}

// O_EXCL: the system refuses the name when it exists, a link included, in one step.
bool PosixPlatform::create_new_file(std::string_view path) {
  const std::string local = map_path(path);
  const int fd = ::open(local.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail(errno, local);
  if (::close(fd) != 0) return fail(errno, local);
  return true;
}

// SQL Server on Linux is one unit, without named instances.
bool PosixPlatform::restart_sql_server(std::string_view instance,
                                       const std::function<void()>& waiting) {
  if (!instance.empty() && !equal_ignoring_ascii_case(instance, "MSSQLSERVER")) {
    last_error_ = "SQL Server on Linux has no named instance " + std::string(instance);
    return false;
  }
  // systemctl waits for the unit to be started again; SQL Server may take a while.
  last_error_ = restart_mssql_server_unit(std::chrono::seconds(180), waiting);
  return last_error_.empty();
}

}  // namespace rt
