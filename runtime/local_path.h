// The local file for a path as the installer writes it (UTF-8, perhaps Windows-style).
#pragma once

#include <filesystem>
#include <string_view>

namespace rt {

// On Linux a drive letter stands for the drive root (see drive_paths.h); on Windows the path
// is the machine's own. Either way the text is read as UTF-8: std::filesystem on Windows
// would read a narrow string in the ANSI code page.
std::filesystem::path local_path(std::string_view path);

}  // namespace rt
