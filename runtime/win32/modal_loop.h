// The message loops of the window service: each open window runs its own modal loop, and a
// long operation lets the windows repaint without taking operator input.
#pragma once

#include "runtime/win32/win32_window.h"

namespace rt::win32 {

// While one exists, a long operation is running on the window thread and the windows only
// repaint: a close request (close box, Alt+F4, WM_CLOSE) is refused and no click reaches the
// window logic, so no window goes away under the operation.
class OperationInProgress {
 public:
  OperationInProgress();
  ~OperationInProgress();
  OperationInProgress(const OperationInProgress&) = delete;
  OperationInProgress& operator=(const OperationInProgress&) = delete;
};
bool operation_in_progress();

// Dispatches what is waiting for the thread's windows except operator input: paint and timer
// messages, messages sent or posted to them. Keyboard and mouse input that arrives meanwhile
// is dropped rather than kept for later, so that a key pressed during the operation cannot
// answer the message box that ends it.
void repaint_windows();

// Runs the window's modal loop until the window is closing, with the dialog keys of
// keyboard.h. A WM_QUIT closes the window and is passed on to the loops below.
void run_modal_loop(Win32Window& window);

}  // namespace rt::win32
