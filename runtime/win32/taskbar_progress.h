// Progress on a window's taskbar button (Windows 7 and later). Where the shell offers no
// taskbar list, nothing is shown and nothing fails.
#pragma once

#include <windows.h>

struct ITaskbarList3;

namespace rt::win32 {

class TaskbarProgress {
 public:
  TaskbarProgress() = default;
  ~TaskbarProgress();
  TaskbarProgress(const TaskbarProgress&) = delete;
  TaskbarProgress& operator=(const TaskbarProgress&) = delete;

  // Shows percent (0 to 100) on the taskbar button of the window's top-level owner; a
  // negative value clears it.
  void show(HWND window, int percent);

 private:
  ITaskbarList3* list_ = nullptr;
  bool tried_ = false;
};

}  // namespace rt::win32
