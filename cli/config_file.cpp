#include "cli/config_file.h"

#include <string_view>

#include "cli/entry_table.h"
#include "cli/text_files.h"
#include "runtime/strings.h"

namespace cli {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// A value wholly enclosed in one kind of quotation marks loses them, as in the settings file.
std::string unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

std::optional<bool> yes_or_no(const std::string& value) {
  const std::string v = rt::ascii_lowercase(value);
  if (v == "1" || v == "yes" || v == "true") return true;
  if (v == "0" || v == "no" || v == "false") return false;
  return std::nullopt;
}

void fill(std::optional<std::string>& target, const std::string& value) {
  if (!target) target = value;
}

// One key of the section; returns an error text or "".
std::string apply_key(Options& options, const std::string& key, const std::string& value) {
  if (key == "password" || key == "sa-password" || key == "admin-password")
    return "the password is never read from the configuration; use password-file";
  Entries& entries = options.entries;
  for (const EntryRow& row : kEntryRows) {
    if (key != row.config_key) continue;
    if (value.empty() && !row.may_be_empty) return key + " has no value";
    fill(entries.*row.given, value);
    return {};
  }
  if (value.empty()) return key + " has no value";
  for (const ConnectionRow& row : kConnectionRows) {
    if (key != row.config_key) continue;
    if (std::string problem = check_connection_setting(row, key, value); !problem.empty())
      return problem;
    // The command line wins: a setting it gave stays.
    for (const auto& [given, _] : options.connection)
      if (given == row.setting_key) return {};
    options.connection.emplace_back(row.setting_key, value);
    return {};
  }
  if (key == "password-file") {
    fill(options.password_file, value);
  } else if (key == "sql-log") {
    fill(options.sql_log, value);
  } else if (key == "chain-mode") {
    auto mode = chain_mode_from_name(value);
    if (!mode) return "chain-mode: give single, headquarters or branch";
    if (!entries.chain_mode) entries.chain_mode = mode;
  } else if (key == "replace-existing") {
    auto yes = yes_or_no(value);
    if (!yes) return "replace-existing: give yes or no";
    if (!options.replace_existing) options.replace_existing = yes;
  } else if (key == "enable-mixed-mode") {
    auto yes = yes_or_no(value);
    if (!yes) return "enable-mixed-mode: give yes or no";
    if (!options.enable_mixed_mode) options.enable_mixed_mode = yes;
  } else {
    return "unknown key '" + key + "'";
  }
  return {};
}

}  // namespace

std::string apply_config_file(Options& options) {
  if (!options.config_file) return {};
  const std::string& name = *options.config_file;
  TextFile file = read_text_file(name);
  // A file that cannot be read may be no file name at all, a password given by mistake.
  if (!file.text) return "--config: cannot read the file it names: " + file.error;

  std::string_view text = *file.text;
  bool in_section = false;
  bool found_section = false;
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const std::string_view section = trim(line.substr(1, line.find(']') - 1));
      in_section = rt::ascii_lowercase(section) == "dbinstall";
      found_section = found_section || in_section;
      continue;
    }
    if (!in_section) continue;
    const std::size_t equals = line.find('=');
    const std::string where = name + " line " + std::to_string(line_number) + ": ";
    if (equals == std::string_view::npos) return "--config: " + where + "no '=' in the line";
    const std::string key = rt::ascii_lowercase(trim(line.substr(0, equals)));
    const std::string value = unquote(trim(line.substr(equals + 1)));
    if (std::string error = apply_key(options, key, value); !error.empty())
      return "--config: " + where + error;
  }
  if (!found_section) return "--config: " + name + " has no [dbinstall] section";
  return {};
}

}  // namespace cli
