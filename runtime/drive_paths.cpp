#include "runtime/drive_paths.h"

#include <cctype>
#include <cstdlib>

namespace rt {

std::string drive_root_from_environment() {
  const char* root = std::getenv("DBINSTALL_DRIVE_ROOT");
  if (root != nullptr && *root != '\0') return root;
  return "/";
}

std::string map_windows_path(std::string_view path, std::string_view drive_root) {
  std::string rest;
  bool has_drive =
      path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
  std::string_view tail = has_drive ? path.substr(2) : path;
  rest.reserve(tail.size() + 1);
  for (char c : tail) rest.push_back(c == '\\' ? '/' : c);
  if (!has_drive) return rest;

  std::string root(drive_root);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (rest.empty() || rest.front() != '/') rest.insert(rest.begin(), '/');
  if (root == "/") return rest;
  return root + rest;
}

}  // namespace rt
