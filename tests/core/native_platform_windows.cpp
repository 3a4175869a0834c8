#include "runtime/windows/windows_platform.h"
#include "tests/core/native_platform.h"

namespace testing_support {

std::unique_ptr<rt::Platform> make_native_platform(const std::filesystem::path& /*drive_root*/) {
  return std::make_unique<rt::WindowsPlatform>();
}

std::filesystem::path drive_c_file(const std::filesystem::path& /*drive_root*/,
                                   std::string_view name) {
  return std::filesystem::path("C:\\") / name;
}

std::string sample_setup_directory() { return "C:\\pos\\setup"; }
std::string sample_root_directory() { return "C:\\"; }

}  // namespace testing_support
