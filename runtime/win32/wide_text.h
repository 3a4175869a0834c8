// Texts at the boundary to the Windows API: UTF-8 inside the program, UTF-16 in every W call.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "runtime/windows/wide_text.h"

namespace rt::win32 {

using rt::windows::narrow;
using rt::windows::wide;

// Line breaks as edit controls need them: a lone "\n" or "\r" becomes "\r\n".
std::wstring with_crlf(std::wstring_view text);

// The text of a window or control, as UTF-16.
std::wstring window_text(HWND hwnd);

}  // namespace rt::win32
