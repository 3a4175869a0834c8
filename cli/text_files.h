// Reading the small text files dbinstall is pointed at (configuration, password), by a path
// given in UTF-8, decoded as the installer decodes its settings file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// The path for a UTF-8 file name (on Windows the wide name, not the ANSI code page's).
std::filesystem::path utf8_path(std::string_view name);

struct TextFile {
  std::optional<std::string> text;  // UTF-8
  std::string error;                // why it could not be read
};

// The file's text: UTF-8 with or without a byte order mark, UTF-16 with one, or GB18030.
TextFile read_text_file(std::string_view name);

}  // namespace cli
