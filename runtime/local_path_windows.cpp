#include <string>

#include "runtime/local_path.h"

namespace rt {

std::filesystem::path local_path(std::string_view path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace rt
