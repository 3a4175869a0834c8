// The registry as dbinstall hands it to the install procedure: it notes every value that
// could not be written, since the procedure goes on to report success without looking (the
// client alias), and an unattended run must say so.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/registry.h"

namespace cli {

class WatchedRegistry : public rt::Registry {
 public:
  explicit WatchedRegistry(rt::Registry& real) : real_(real) {}

  bool read(std::string_view key, std::string_view value_name, std::string& value) override {
    return real_.read(key, value_name, value);
  }
  bool write(std::string_view key, std::string_view value_name, std::string_view value) override {
    const bool written = real_.write(key, value_name, value);
    if (!written) failed_writes_.push_back(std::string(key) + "\\" + std::string(value_name));
    return written;
  }

  // "KEY\VALUE-NAME" of each write that failed, in order.
  const std::vector<std::string>& failed_writes() const { return failed_writes_; }

 private:
  rt::Registry& real_;
  std::vector<std::string> failed_writes_;
};

}  // namespace cli
