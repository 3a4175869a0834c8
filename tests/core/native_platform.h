// The files-and-machine service of the build the tests run on, and the sample paths the
// window tests use where the two platforms write paths differently.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/platform.h"

namespace testing_support {

// The real service. On Linux "c:" stands for `drive_root`; Windows has its own C: drive.
std::unique_ptr<rt::Platform> make_native_platform(const std::filesystem::path& drive_root);

// The local file that "c:\<name>" names when `drive_root` stands for "c:".
std::filesystem::path drive_c_file(const std::filesystem::path& drive_root, std::string_view name);

// A current directory as an operator would start the installer from, and the root directory
// of a drive, whose text ends with the separator.
std::string sample_setup_directory();
std::string sample_root_directory();

}  // namespace testing_support
