#include "runtime/drive_paths.h"
#include "runtime/local_path.h"

namespace rt {

std::filesystem::path local_path(std::string_view path) {
  return map_windows_path(path, drive_root_from_environment());
}

}  // namespace rt
