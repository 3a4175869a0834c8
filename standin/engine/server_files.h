// Files on the server machine: Windows paths such as "D:\data\x.MDF" name files under the
// engine's root (every drive letter maps to the root itself), and files are replaced whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace standin::internal {

// The file a Windows path names, or nullopt when the path has no drive (SQL Server wants full
// paths) or climbs out of the root with "..".
std::optional<std::filesystem::path> map_server_path(std::string_view windows_path,
                                                     const std::filesystem::path& root);

// Writes through a temporary file in the same folder and a rename, so readers see either the
// old or the new content. Returns an error text, empty on success.
std::string write_file_atomically(const std::filesystem::path& path, std::string_view content);

// Windows error numbers as SQL Server reports them for a file it cannot open or create.
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kAccessDenied = 5;

// Reads a whole file of at most `limit` bytes; on failure sets `os_error` and returns nullopt.
// A file larger than `limit` comes back as its first `limit` + 1 bytes.
std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t limit,
                                     int& os_error);

bool folder_exists(const std::filesystem::path& file);  // the folder that would hold `file`

// An open file descriptor, closed when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Writes all of `data` to `fd`, again after an interrupted write; throws std::system_error.
void write_fully(int fd, std::string_view data);

// Opens a file to read; on failure sets `os_error` (kFileNotFound, kPathNotFound or
// kAccessDenied, as Windows would say) and returns an invalid descriptor.
FileDescriptor open_for_reading(const std::filesystem::path& path, int& os_error);

}  // namespace standin::internal
