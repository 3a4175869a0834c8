// Settings (ini) files, read the way the Windows profile functions read them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rt {

// Returns the text of `key` in `section` of the settings file, or `default_value` when the
// file, the section or the key is missing or the file cannot be read (settings_file_problem()
// tells the last apart from a missing file). A bare file name is
// looked up in the current directory, then beside the program. Section and key names match
// without regard to case; the first match wins. The file may be UTF-8 or GB18030 text; the
// result is UTF-8.
std::string read_profile(std::string_view file, std::string_view section, std::string_view key,
                         std::string_view default_value);

// Why a settings file that is there cannot be used: only a missing file means the defaults.
struct SettingsFileProblem {
  enum class Kind {
    NotAFile,     // a folder or something else that is not a file stands at its name
    Unreadable,   // the system refused to read it; `detail` says why
    NotText,      // it holds NUL bytes: not a settings text
    Undecodable,  // neither UTF-8, UTF-16 with a byte order mark, nor GB18030
  };
  Kind kind = Kind::Unreadable;
  std::string path;    // where it was found, as the system names it
  std::string detail;  // the system's reason, for Unreadable
};

// The settings file found as read_profile() looks it up, when it is there but unusable;
// nullopt when it is usable or missing.
std::optional<SettingsFileProblem> settings_file_problem(std::string_view file);

// Where the program itself lies (for the lookup beside the program); set once at start-up.
void set_program_directory(std::string directory);

}  // namespace rt
