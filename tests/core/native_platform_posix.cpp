#include "runtime/posix/posix_platform.h"
#include "tests/core/native_platform.h"

namespace testing_support {

std::unique_ptr<rt::Platform> make_native_platform(const std::filesystem::path& drive_root) {
  return std::make_unique<rt::PosixPlatform>(drive_root.string());
}

std::filesystem::path drive_c_file(const std::filesystem::path& drive_root, std::string_view name) {
  return drive_root / name;
}

std::string sample_setup_directory() { return "/home/pos/setup"; }
std::string sample_root_directory() { return "/"; }

}  // namespace testing_support
