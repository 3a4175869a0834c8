// The system's own dialogs: the message box and the folder and file choosers.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace rt::win32 {

// A message box with one OK button and no icon, over `owner` (null: over the whole thread's
// windows). The title is shown exactly: an empty title gives an empty caption.
void show_message_box(HWND owner, std::string_view title, std::string_view text);
// Yes and No, No the default; true for Yes.
bool ask_yes_no_box(HWND owner, std::string_view title, std::string_view text);

// The system's folder and file-open choosers with the given title, starting where the system
// chooses, every file shown. The full path chosen, or nothing when cancelled or unavailable.
// COM must be initialised on the thread.
std::optional<std::string> choose_folder_path(HWND owner, std::string_view title);
std::optional<std::string> choose_file_path(HWND owner, std::string_view title);

}  // namespace rt::win32
