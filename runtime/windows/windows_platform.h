// Files and machine on Windows, through the W (UTF-16) calls of kernel32. Paths are the
// machine's own ("c:\qm.tmp" is the root of drive C:), given and returned in UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/platform.h"

namespace rt {

class WindowsPlatform : public Platform {
 public:
  WindowsPlatform() = default;

  std::string current_directory() override;
  // The NetBIOS name, as GetComputerNameW gives it.
  std::string computer_name() override;
  bool file_exists(std::string_view path) override;
  bool copy_file(std::string_view from, std::string_view to, bool fail_if_exists) override;
  bool copy_file_reporting(std::string_view from, std::string_view to, bool fail_if_exists,
                           const CopyProgress& progress) override;
  // 0 clears every attribute, read-only included.
  bool set_file_attributes(std::string_view path, unsigned attributes) override;
  bool delete_file(std::string_view path) override;
  // "PATH: the system's text", in the language of the user's Windows.
  std::string last_error() override { return last_error_; }
  char separator() const override { return '\\'; }
  std::vector<std::string> file_names(std::string_view folder) override;
  bool write_file(std::string_view path, std::string_view content) override;
  bool create_new_file(std::string_view path) override;
  std::optional<std::uint64_t> file_size(std::string_view path) override;
  // Through the Service Control Manager (service_restart.h).
  bool restart_sql_server(std::string_view instance, const std::function<void()>& waiting) override;

 private:
  // Records GetLastError's reason for a failure on `path`; returns false.
  bool fail(std::string_view path);

  std::string last_error_;
};

}  // namespace rt
