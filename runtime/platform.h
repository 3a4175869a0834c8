// Files and machine: what the installer asks of the operating system directly.
// Paths may be written Windows-style ("c:\qm.tmp"): see map_path() of the POSIX backend.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

class Platform {
 public:
  virtual ~Platform() = default;

  virtual std::string current_directory() = 0;
  virtual std::string computer_name() = 0;
  // True for an existing file; a directory is not a file.
  virtual bool file_exists(std::string_view path) = 0;
  // Copies a file, overwriting the target unless fail_if_exists. On failure returns false and
  // leaves the system's reason in last_error().
  virtual bool copy_file(std::string_view from, std::string_view to, bool fail_if_exists) = 0;
  virtual bool set_file_attributes(std::string_view path, unsigned attributes) = 0;
  virtual bool delete_file(std::string_view path) = 0;
  // How far a copy has got: the bytes copied so far and the file's size. Called on the thread
  // that copies.
  using CopyProgress = std::function<void(std::uint64_t copied, std::uint64_t size)>;
  // copy_file, reporting its progress as it goes; the installer calls it on a thread of its
  // own so that the window goes on painting. A service without progress copies in one piece.
  virtual bool copy_file_reporting(std::string_view from, std::string_view to, bool fail_if_exists,
                                   const CopyProgress& progress) {
    (void)progress;
    return copy_file(from, to, fail_if_exists);
  }
  // The reason for the last failed file operation, in words an operator can read.
  virtual std::string last_error() = 0;
  // The path separator of paths this build makes for the local machine.
  virtual char separator() const = 0;

  // Small bookkeeping files beside the copies of an old database (install/old_database_copies.h).
  // A service that has no files of its own (a test double) lists none and writes none.
  // The names of the regular files in a folder, in no particular order; none when the folder
  // cannot be read.
  virtual std::vector<std::string> file_names(std::string_view folder) {
    (void)folder;
    return {};
  }
  // The size of a regular file in bytes; none when it cannot be read.
  virtual std::optional<std::uint64_t> file_size(std::string_view path) {
    (void)path;
    return std::nullopt;
  }
  // Writes `content` as the whole of a new file, or replaces one; false when it could not
  // (the reason in last_error()).
  virtual bool write_file(std::string_view path, std::string_view content) {
    (void)path;
    (void)content;
    return false;
  }
  // Creates an empty file that did not exist: false when one is there already, or it could
  // not be made (the reason in last_error()). Two programs asking for the same name at once
  // never both succeed, which is what reserves a name.
  virtual bool create_new_file(std::string_view path) {
    (void)path;
    return false;
  }

  // The SQL Server service of `instance` on this machine ("" for the default instance):
  // stopped and started again, waiting (bounded) for each, `waiting` called now and then
  // meanwhile. False with the reason in last_error() when it could not be restarted, or did not
  // come back in time. A service without a SQL Server to restart refuses.
  virtual bool restart_sql_server(std::string_view instance, const std::function<void()>& waiting) {
    (void)instance;
    (void)waiting;
    return false;
  }
  // Waits `duration`, calling `waiting` about every 50 ms.
  virtual void pause(std::chrono::milliseconds duration, const std::function<void()>& waiting);
};

}  // namespace rt
