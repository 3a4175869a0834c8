// A fresh directory that is also the current directory while a test runs, so that a
// settings file written there is the one the installer finds.
#pragma once

#include <stdlib.h>

#include <filesystem>

namespace testing_support {

// A fresh directory that is also the current directory while the test runs.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/tmp/dbinstall-test-XXXXXX";
    path_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_, previous_;
};

}  // namespace testing_support
