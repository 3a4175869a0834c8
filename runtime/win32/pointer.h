// The mouse pointer. Windows asks the window under the pointer which shape to show
// (WM_SETCURSOR) whenever the mouse moves; after the busy state changes the question is asked
// at once, so the new shape shows without waiting for the operator to move the mouse.
#pragma once

namespace rt::win32 {

void refresh_pointer();

}  // namespace rt::win32
