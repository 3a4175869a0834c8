// The files and machine of a dry run: everything is read as it is, and every change (the
// template's temporary copy, its removal, the note beside the old database's copy, the SQL
// Server service's restart) is reported instead of made.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/platform.h"

namespace install {

using ReportAction = std::function<void(std::string_view action)>;

class DryRunPlatform : public rt::Platform {
 public:
  DryRunPlatform(rt::Platform& real, ReportAction report)
      : real_(real), report_(std::move(report)) {}

  std::string current_directory() override { return real_.current_directory(); }
  std::string computer_name() override { return real_.computer_name(); }
  bool file_exists(std::string_view path) override { return real_.file_exists(path); }
  bool copy_file(std::string_view from, std::string_view to, bool fail_if_exists) override;
  bool set_file_attributes(std::string_view path, unsigned attributes) override;
  bool delete_file(std::string_view path) override;
  std::string last_error() override { return {}; }
  char separator() const override { return real_.separator(); }
  std::vector<std::string> file_names(std::string_view folder) override {
    return real_.file_names(folder);
  }
  bool write_file(std::string_view path, std::string_view content) override;
  // The name the real run would get, reported, not made.
  bool create_new_file(std::string_view path) override;
  std::optional<std::uint64_t> file_size(std::string_view path) override {
    return real_.file_size(path);
  }
  bool restart_sql_server(std::string_view instance, const std::function<void()>& waiting) override;
  void pause(std::chrono::milliseconds duration, const std::function<void()>& waiting) override {
    real_.pause(duration, waiting);
  }

 private:
  rt::Platform& real_;
  ReportAction report_;
};

}  // namespace install
