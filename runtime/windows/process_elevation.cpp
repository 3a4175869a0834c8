#include "runtime/windows/process_elevation.h"

#include <windows.h>

namespace rt::windows {

Elevation this_process_elevation() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return Elevation::unknown;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const BOOL answered =
      GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
  CloseHandle(token);
  if (!answered) return Elevation::unknown;
  return elevation.TokenIsElevated ? Elevation::elevated : Elevation::limited;
}

}  // namespace rt::windows
