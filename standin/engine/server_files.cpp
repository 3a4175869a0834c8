#include "standin/engine/server_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "runtime/drive_paths.h"

namespace standin::internal {

namespace fs = std::filesystem;

std::optional<fs::path> map_server_path(std::string_view windows_path, const fs::path& root) {
  bool has_drive = windows_path.size() >= 3 &&
                   std::isalpha(static_cast<unsigned char>(windows_path[0])) &&
                   windows_path[1] == ':' && (windows_path[2] == '\\' || windows_path[2] == '/');
  if (!has_drive) return std::nullopt;
  fs::path mapped = fs::path(rt::map_windows_path(windows_path, root.string())).lexically_normal();
  fs::path relative = mapped.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  return mapped;
}

std::string write_file_atomically(const fs::path& path, std::string_view content) {
  static std::atomic<unsigned> counter{0};
  fs::path temporary = path;
  temporary += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot create " + temporary.string();
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.flush();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return "cannot write " + temporary.string();
    }
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return "cannot rename " + temporary.string() + ": " + error.message();
  }
  return {};
}

std::optional<std::string> read_file(const fs::path& path, std::size_t limit, int& os_error) {
  std::error_code error;
  auto status = fs::status(path, error);
  if (!fs::exists(status)) {
    os_error = folder_exists(path) ? kFileNotFound : kPathNotFound;
    return std::nullopt;
  }
  if (!fs::is_regular_file(status)) {
    os_error = kAccessDenied;
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    os_error = kAccessDenied;
    return std::nullopt;
  }
  std::string content;
  char buffer[65536];
  while (in && content.size() <= limit) {
    in.read(buffer, sizeof buffer);
    content.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  if (content.size() > limit + 1) content.resize(limit + 1);
  return content;
}

bool folder_exists(const fs::path& file) {
  std::error_code error;
  return fs::is_directory(file.parent_path(), error);
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void write_fully(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "write");
    if (n == 0) throw std::system_error(ENOSPC, std::generic_category(), "write");
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

FileDescriptor open_for_reading(const fs::path& path, int& os_error) {
  std::error_code error;
  auto status = fs::status(path, error);
  if (!fs::exists(status)) {
    os_error = folder_exists(path) ? kFileNotFound : kPathNotFound;
    return FileDescriptor();
  }
  if (!fs::is_regular_file(status)) {
    os_error = kAccessDenied;
    return FileDescriptor();
  }
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) os_error = kAccessDenied;
  return fd;
}

}  // namespace standin::internal
