// Starts the program on Win32: what every window of the process needs (common controls,
// DPI awareness, COM for the system's choosers), and the window service handed to the
// program's start function.
#pragma once

#include <functional>

#include "runtime/ui.h"

namespace rt {

// Sets up the process and thread for the windows while it lives. The program's manifest
// already asks for common controls 6 and system DPI awareness; a process started without
// that manifest (a test program) gets the same here.
class Win32Startup {
 public:
  Win32Startup();
  ~Win32Startup();
  Win32Startup(const Win32Startup&) = delete;
  Win32Startup& operator=(const Win32Startup&) = delete;

 private:
  bool com_ = false;
};

// Calls start with the Win32 window service and returns start's result, which becomes the
// process exit code. The windows show the program's icon, resource 1000.
int run_with_win32(const std::function<int(Ui&)>& start);

}  // namespace rt
