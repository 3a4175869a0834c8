// A program that imports a Windows 8 function, for the import check to refuse: it shows the
// check reads functions, not only DLL names.
#include <windows.h>

extern "C" __declspec(dllimport) void WINAPI GetSystemTimePreciseAsFileTime(LPFILETIME time);

int main() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  return now.dwLowDateTime == 0 && now.dwHighDateTime == 0 ? 1 : 0;
}
