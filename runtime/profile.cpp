#include "runtime/profile.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "runtime/local_path.h"
#include "runtime/text_encoding.h"

namespace rt {
namespace {

std::string& program_directory() {
  static std::string directory;
  return directory;
}

// Anything at the name counts as the settings file, so that a folder or an unreadable file
// there is reported, not passed over for another file or the defaults.
bool is_settings_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() !=
             std::filesystem::file_type::not_found &&
         !error;
}

bool names_a_directory(std::string_view file) {
  bool has_drive =
      file.size() >= 2 && std::isalpha(static_cast<unsigned char>(file[0])) && file[1] == ':';
  return has_drive || file.find_first_of("/\\") != std::string_view::npos;
}

// The file to read: a name with a directory as given (see local_path()); a bare name in the
// current directory, else beside the program.
std::optional<std::filesystem::path> locate(std::string_view file) {
  if (file.empty()) return std::nullopt;
  if (names_a_directory(file)) {
    std::filesystem::path path = local_path(file);
    if (is_settings_file(path)) return path;
    return std::nullopt;
  }
  std::filesystem::path here = local_path(file);
  if (is_settings_file(here)) return here;
  const std::string& beside = program_directory();
  if (beside.empty()) return std::nullopt;
  std::filesystem::path path = local_path(beside) / here;
  if (is_settings_file(path)) return path;
  return std::nullopt;
}

// The file's text, or why it cannot be had.
struct SettingsText {
  std::optional<std::string> text;
  SettingsFileProblem problem;
};

SettingsText read_settings_text(const std::filesystem::path& path) {
  SettingsText result;
  result.problem.path = path.string();
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    result.problem.kind = SettingsFileProblem::Kind::NotAFile;
    return result;
  }
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  if (!in.is_open() || in.bad()) {
    result.problem.kind = SettingsFileProblem::Kind::Unreadable;
    result.problem.detail = std::generic_category().message(errno != 0 ? errno : EIO);
    return result;
  }
  auto text = decode_text_file(std::move(bytes).str());
  if (!text) {
    result.problem.kind = SettingsFileProblem::Kind::Undecodable;
    return result;
  }
  if (text->find('\0') != std::string::npos) {
    result.problem.kind = SettingsFileProblem::Kind::NotText;
    return result;
  }
  result.text = std::move(*text);
  return result;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

char fold_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold_ascii(a[i]) != fold_ascii(b[i])) return false;
  }
  return true;
}

// A value wholly enclosed in one kind of quotation marks loses them, as in Windows.
std::string_view unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The first `key` in a section named `section`; sections of the same name that appear more
// than once are searched in the order of the file.
std::optional<std::string> find_value(std::string_view text, std::string_view section,
                                      std::string_view key) {
  bool in_section = false;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_blanks(line);

    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      std::string_view name = line.substr(1);
      name = trim_blanks(name.substr(0, name.find(']')));
      in_section = same_name(name, section);
      continue;
    }
    if (!in_section) continue;
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (!same_name(trim_blanks(line.substr(0, equals)), key)) continue;
    return std::string(unquote(trim_blanks(line.substr(equals + 1))));
  }
  return std::nullopt;
}

}  // namespace

void set_program_directory(std::string directory) { program_directory() = std::move(directory); }

std::string read_profile(std::string_view file, std::string_view section, std::string_view key,
                         std::string_view default_value) {
  auto path = locate(file);
  if (!path) return std::string(default_value);
  SettingsText settings = read_settings_text(*path);
  if (!settings.text) return std::string(default_value);
  auto value = find_value(*settings.text, section, key);
  return value ? *value : std::string(default_value);
}

std::optional<SettingsFileProblem> settings_file_problem(std::string_view file) {
  auto path = locate(file);
  if (!path) return std::nullopt;
  SettingsText settings = read_settings_text(*path);
  if (settings.text) return std::nullopt;
  return settings.problem;
}

}  // namespace rt
