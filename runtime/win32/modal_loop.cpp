#include "runtime/win32/modal_loop.h"

#include "runtime/win32/keyboard.h"

namespace rt::win32 {

namespace {

int operation_depth = 0;

bool is_operator_input(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) || message == WM_MOUSEHOVER ||
         message == WM_MOUSELEAVE || message == WM_NCMOUSEHOVER || message == WM_NCMOUSELEAVE;
}

}  // namespace

OperationInProgress::OperationInProgress() { ++operation_depth; }
OperationInProgress::~OperationInProgress() { --operation_depth; }
bool operation_in_progress() { return operation_depth > 0; }

void repaint_windows() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT)) {
  }
  while (PeekMessageW(&message, nullptr, 0, 0,
                      PM_REMOVE | PM_QS_PAINT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));  // for the modal loop afterwards
      return;
    }
    if (is_operator_input(message.message)) continue;  // posted as if typed or clicked
    DispatchMessageW(&message);
  }
}

void run_modal_loop(Win32Window& window) {
  MSG message;
  while (!window.closing()) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      window.close();
      if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (handle_dialog_key(window, message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace rt::win32
