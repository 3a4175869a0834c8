// The system's own text for an error code, in the user's language.
#pragma once

#include <string>

namespace rt::windows {

// FormatMessageW's text for `error` (from GetLastError or a registry call), without the line
// break Windows ends it with; "error N" when the system has no text for it.
std::string system_message(unsigned long error);

}  // namespace rt::windows
