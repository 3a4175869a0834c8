#include "runtime/posix/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "runtime/posix/leftovers.h"

namespace rt {
namespace {

// Closes a descriptor when the copy returns early.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, reporting the error a delayed write may only show here.
  int close() {
    int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// Why the target may not be replaced, as an errno; 0 when it may.
int refusal_at_target(const std::string& to, bool fail_if_exists) {
  struct stat info {};
  if (::lstat(to.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
  if (fail_if_exists) return EEXIST;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) return EACCES;  // read-only
  return 0;
}

// The read/write loop: copies what is left from the current offsets; on failure the errno and
// whether reading (true) or writing failed.
std::optional<std::pair<int, bool>> copy_by_read_write(int from, int to, std::uint64_t copied,
                                                       std::uint64_t size,
                                                       const CopyReport& progress) {
  constexpr std::uint64_t kReportEvery = std::uint64_t{8} << 20;
  std::vector<char> buffer(1 << 17);
  std::uint64_t reported = copied;
  for (;;) {
    ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::pair{errno, true};
    if (got == 0) return std::nullopt;
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(got)) {
      ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got) - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return std::pair{put < 0 ? errno : EIO, false};
      done += static_cast<std::size_t>(put);
    }
    copied += static_cast<std::uint64_t>(got);
    if (progress && copied - reported >= kReportEvery) {
      progress(copied, size);
      reported = copied;
    }
  }
}

// Copies the whole content. copy_file_range lets the kernel move the data without passing it
// through this process (or share the blocks, where the file system can); where it cannot
// (another file system, an old kernel, a file system without it) or fails, the read/write
// loop goes on from where it stopped and meets any real error itself, naming its side.
std::optional<std::pair<int, bool>> copy_content(int from, int to, off_t size,
                                                 const CopyReport& progress) {
  // Pieces small enough that the progress moves often, large enough to cost nothing.
  constexpr std::size_t kChunk = std::size_t{16} << 20;
  const auto total = static_cast<std::uint64_t>(size);
  off_t copied = 0;
  for (;;) {
    ssize_t moved = ::copy_file_range(from, nullptr, to, nullptr, kChunk, 0);
    if (moved < 0) break;
    // Nothing from a file that claims a size: a file system that only pretends (procfs).
    if (moved == 0 && copied == 0 && size > 0) break;
    if (moved == 0) return std::nullopt;
    copied += moved;
    if (progress) progress(static_cast<std::uint64_t>(copied), total);
  }
  return copy_by_read_write(from, to, static_cast<std::uint64_t>(copied), total, progress);
}

// A new empty file beside `target`, made with the mode new files get here (0666 less the
// umask): like a Windows copy, the copy takes its access rights from where it is made, so a
// service that reads the target's folder can read it. Returns the descriptor or -1 (errno).
int create_temp_beside(const std::filesystem::path& target, std::string& temp) {
  static unsigned counter = 0;
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    temp = (folder / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                      std::to_string(++counter) + "." + std::to_string(stamp % 1000000)))
               .string();
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Moves the finished copy into place; 0 or an errno.
//
// An earlier target is swapped out (RENAME_EXCHANGE) and then removed, rather than renamed
// over: on ext4, renaming over an existing file makes the rename itself write the whole new
// file to disk first (the auto_da_alloc safeguard for programs that do not sync), so replacing
// a 1 GiB copy took seconds whenever the disk was busy. The swap keeps the target in place
// throughout and never follows a link there; the copy is read by the server at once and needs
// no such safeguard.
int move_into_place(const std::string& temp, const std::string& to, bool fail_if_exists) {
  if (!fail_if_exists) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
      if (::unlink(temp.c_str()) == 0 || errno != EISDIR) return 0;
      // A folder put there since the check: swap it back and refuse, as rename would.
      ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE);
      return EISDIR;
    }
    // Nothing there to swap with (ENOENT), or a file system without the swap.
    return ::rename(temp.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without RENAME_NOREPLACE: a hard link also refuses an existing name.
  if (::link(temp.c_str(), to.c_str()) != 0) return errno;
  ::unlink(temp.c_str());
  return 0;
}

}  // namespace

std::optional<CopyFailure> copy_file_replacing(const std::string& from, const std::string& to,
                                               bool fail_if_exists, const CopyReport& progress) {
  FileDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (source.get() < 0) return CopyFailure{errno, from};
  struct stat source_info {};
  if (::fstat(source.get(), &source_info) != 0) return CopyFailure{errno, from};
  if (S_ISDIR(source_info.st_mode)) return CopyFailure{EISDIR, from};
  if (!S_ISREG(source_info.st_mode)) return CopyFailure{EINVAL, from};

  if (int refusal = refusal_at_target(to, fail_if_exists)) return CopyFailure{refusal, to};

  // Those of killed runs would lie there, full-size and hidden, for good.
  remove_stale_partial_copies(to);
  std::string temp;
  FileDescriptor copy(create_temp_beside(to, temp));
  if (copy.get() < 0) return CopyFailure{errno, to};

  auto fail = [&temp](int error, const std::string& path) {
    ::unlink(temp.c_str());
    return CopyFailure{error, path};
  };
  if (auto failure = copy_content(source.get(), copy.get(), source_info.st_size, progress)) {
    return fail(failure->first, failure->second ? from : to);
  }
  // The read-only attribute goes with the copy, as on Windows.
  struct stat copy_info {};
  if (::fstat(copy.get(), &copy_info) != 0) return fail(errno, to);
  if ((source_info.st_mode & S_IWUSR) == 0 &&
      ::fchmod(copy.get(), copy_info.st_mode & 0777 & ~mode_t{0222}) != 0) {
    return fail(errno, to);
  }
  const struct timespec times[2] = {source_info.st_atim, source_info.st_mtim};
  if (::futimens(copy.get(), times) != 0) return fail(errno, to);
  if (copy.close() != 0) return fail(errno, to);
  if (int error = move_into_place(temp, to, fail_if_exists)) return fail(error, to);
  return std::nullopt;
}

}  // namespace rt
