// Files and machine on Linux. Windows paths ("c:\qm.tmp") are mapped through the drive root
// (see runtime/drive_paths.h); Windows attributes are mapped onto permission bits: a file
// without its owner's write bit is read-only, and a read-only file is neither overwritten by
// copy_file nor deleted, as on Windows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/drive_paths.h"
#include "runtime/platform.h"

namespace rt {

class PosixPlatform : public Platform {
 public:
  // Windows attribute bits that have a meaning here.
  static constexpr unsigned kReadOnly = 0x1;

  explicit PosixPlatform(std::string drive_root = drive_root_from_environment());

  std::string current_directory() override;
  std::string computer_name() override;
  bool file_exists(std::string_view path) override;
  bool copy_file(std::string_view from, std::string_view to, bool fail_if_exists) override;
  bool copy_file_reporting(std::string_view from, std::string_view to, bool fail_if_exists,
                           const CopyProgress& progress) override;
  bool set_file_attributes(std::string_view path, unsigned attributes) override;
  bool delete_file(std::string_view path) override;
  std::string last_error() override { return last_error_; }
  char separator() const override { return '/'; }
  std::vector<std::string> file_names(std::string_view folder) override;
  bool write_file(std::string_view path, std::string_view content) override;
  bool create_new_file(std::string_view path) override;
  std::optional<std::uint64_t> file_size(std::string_view path) override;
  // systemctl restart mssql-server (service_restart.h); `instance` must be the default one.
  bool restart_sql_server(std::string_view instance, const std::function<void()>& waiting) override;

  // The local path for a path as the installer writes it.
  std::string map_path(std::string_view path) const;

 private:
  // Records the system's reason (errno) for a failure on `path`; returns false.
  bool fail(int error, const std::string& path);

  std::string drive_root_;
  std::string last_error_;
};

}  // namespace rt
