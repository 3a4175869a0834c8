// The registry as dbinstall hands it to the install procedure. It notes every value that
// could not be written, since the procedure goes on to report success without looking (the
// client alias), and an unattended run must say so. In a dry run it writes nothing and
// reports each write instead. Reading is the real registry's.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/registry.h"

namespace cli {

class WatchedRegistry : public rt::Registry {
 public:
  using ReportWrite = std::function<void(std::string_view action)>;

  // With `dry_run_report`, writes are reported to it instead of made.
  explicit WatchedRegistry(rt::Registry& real, ReportWrite dry_run_report = {})
      : real_(real), dry_run_report_(std::move(dry_run_report)) {}

  bool read(std::string_view key, std::string_view value_name, std::string& value) override {
    return real_.read(key, value_name, value);
  }
  std::vector<std::string> value_names(std::string_view key) override {
    return real_.value_names(key);
  }
  bool write(std::string_view key, std::string_view value_name, std::string_view value) override;

  // "KEY\VALUE-NAME" of each write that failed, in order.
  const std::vector<std::string>& failed_writes() const { return failed_writes_; }

 private:
  rt::Registry& real_;
  ReportWrite dry_run_report_;
  std::vector<std::string> failed_writes_;
};

}  // namespace cli
