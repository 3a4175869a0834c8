// Settings (ini) files, read the way the Windows profile functions read them.
#pragma once

#include <string>
#include <string_view>

namespace rt {

// Returns the text of `key` in `section` of the settings file, or `default_value` when the
// file, the section or the key is missing or the file cannot be read. A bare file name is
// looked up in the current directory, then beside the program. Section and key names match
// without regard to case; the first match wins. The file may be UTF-8 or GB18030 text; the
// result is UTF-8.
std::string read_profile(std::string_view file, std::string_view section, std::string_view key,
                         std::string_view default_value);

// Where the program itself lies (for the lookup beside the program); set once at start-up.
void set_program_directory(std::string directory);

}  // namespace rt
