#include "cli/text_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "runtime/text_encoding.h"

namespace cli {

std::filesystem::path utf8_path(std::string_view name) {
  std::u8string text(name.begin(), name.end());
  return std::filesystem::path(text);
}

TextFile read_text_file(std::string_view name) {
  TextFile file;
  const std::filesystem::path path = utf8_path(name);
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    file.error = "it is a directory";
    return file;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    file.error = std::strerror(errno);
    return file;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) {
    file.error = "read error";
    return file;
  }
  file.text = rt::decode_text_file(bytes.str());
  if (!file.text) file.error = "not a text file in UTF-8, UTF-16 or GB18030";
  return file;
}

}  // namespace cli
