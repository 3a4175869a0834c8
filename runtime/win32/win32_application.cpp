#include "runtime/win32/win32_application.h"

#include <windows.h>
// after windows.h, which they build on
#include <commctrl.h>
#include <objbase.h>

#include "runtime/win32/win32_ui.h"

namespace rt {

namespace {

// Windows units follow the system DPI; SetProcessDpiAwarenessContext exists from Windows 10
// 1703 on, SetProcessDPIAware before. Both fail harmlessly when the manifest already chose.
void become_dpi_aware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto set_context = user32 == nullptr
                         ? nullptr
                         : reinterpret_cast<SetContext>(reinterpret_cast<void*>(
                               GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
  if (set_context != nullptr && set_context(reinterpret_cast<HANDLE>(-2))) return;  // system aware
  SetProcessDPIAware();
}

}  // namespace

Win32Startup::Win32Startup() {
  become_dpi_aware();
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  com_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
}

Win32Startup::~Win32Startup() {
  if (com_) CoUninitialize();
}

int run_with_win32(const std::function<int(Ui&)>& start) {
  Win32Startup startup;
  Win32Ui ui;
  return start(ui);
}

}  // namespace rt
