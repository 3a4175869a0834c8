#include "runtime/windows/program_file.h"

#include <windows.h>

#include "runtime/windows/wide_text.h"

namespace rt::windows {

std::string program_directory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // a long path: try again with more room
  }
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::string()
                                         : narrow(std::wstring_view(path).substr(0, separator));
}

}  // namespace rt::windows
