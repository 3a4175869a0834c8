// The keys of a dialog, as the operator of a Windows program expects them: Tab and Shift+Tab
// move through the tab stops in ascending tab value, the arrow keys move the choice within
// the radio group, Alt plus a marked letter presses that button at once. Escape and Enter do
// nothing: no window has a default or cancel button (Enter still breaks a line in a
// multi-line field).
#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

#include "runtime/win32/win32_window.h"

namespace rt::win32 {

// Handles a key message meant for the window or one of its controls; true when it was one of
// the dialog keys and must not be dispatched.
bool handle_dialog_key(Win32Window& window, const MSG& message);

// The controls the Tab key visits, in order: the visible, enabled controls that take the
// focus, with a tab value above 0, lying inside the window's client area (a control cut off
// by the window, like the installer's running log, is skipped), in ascending tab value, ties
// in creation order. A radio group is one stop, its checked button; radio buttons with tab
// value 0 come last, so the keyboard still reaches the choice.
std::vector<Win32Control*> tab_sequence(Win32Window& window);

// The letter marked by "&" in a caption, in lower case; 0 when there is none ("&&" is a
// plain "&").
wchar_t mnemonic(std::wstring_view caption);

}  // namespace rt::win32
