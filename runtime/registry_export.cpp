#include "runtime/registry_export.h"

#include <algorithm>

namespace rt {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool has_control_character(std::string_view text, bool tab_allowed) {
  return std::any_of(text.begin(), text.end(), [tab_allowed](char c) {
    auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && !(tab_allowed && c == '\t')) || byte == 0x7F;
  });
}

char fold_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return fold_ascii(x) == fold_ascii(y);
         });
}

// A key path without trailing separators: "A\B\" and "A\B" are the same key.
std::string_view normalize_key(std::string_view key) {
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  return key;
}

bool is_storable_key(std::string_view key) {
  if (key.empty() || key.front() == '\\' || key.front() == '-') return false;
  if (key.find("\\\\") != std::string_view::npos) return false;
  return !has_control_character(key, false);
}

std::string quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Reads a quoted text with \\ and \" escapes starting at text[pos] == '"'; leaves pos just
// past the closing quote. Nothing for an unclosed text or another escape.
std::optional<std::string> read_quoted(std::string_view text, std::size_t& pos) {
  std::string out;
  for (std::size_t i = pos + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      pos = i + 1;
      return out;
    }
    if (c == '\\') {
      if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) return std::nullopt;
      c = text[++i];
    }
    out.push_back(c);
  }
  return std::nullopt;
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_hex_list(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return is_hex_digit(c) || c == ',' || is_blank(c); });
}

bool is_dword(std::string_view text) {
  return text.size() == 8 && std::all_of(text.begin(), text.end(), is_hex_digit);
}

// "hex:" or "hex(7):" and the rest of its first line; nothing when `data` is no hex value.
std::optional<std::string_view> hex_list_after_prefix(std::string_view data) {
  if (!data.starts_with("hex")) return std::nullopt;
  data.remove_prefix(3);
  if (data.starts_with("(")) {
    std::size_t close = data.find(')');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    std::string_view kind = data.substr(1, close - 1);
    if (!std::all_of(kind.begin(), kind.end(), is_hex_digit)) return std::nullopt;
    data.remove_prefix(close + 1);
  }
  if (!data.starts_with(":")) return std::nullopt;
  return data.substr(1);
}

}  // namespace

RegistryExport RegistryExport::parse(std::string_view text) {
  RegistryExport document;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    document.lines_.emplace_back(line);
  }
  document.parse_lines();
  return document;
}

void RegistryExport::parse_lines() {
  keys_.clear();
  understood_ = true;
  has_header_ = false;
  bool past_header = false;
  std::size_t i = 0;
  while (i < lines_.size()) {
    std::string_view line = trim_blanks(lines_[i]);
    if (has_control_character(lines_[i], true)) {
      understood_ = false;
      ++i;
      continue;
    }
    if (line.empty() || line.front() == ';') {
      ++i;
      continue;
    }
    if (!past_header) {
      past_header = true;
      if (line == kHeader) {
        has_header_ = true;
        ++i;
        continue;
      }
      understood_ = false;  // no header; the lines after it are still read
    }
    if (line.front() == '[' && line.back() == ']' && line.size() > 2 && line[1] != '-') {
      keys_.push_back({std::string(normalize_key(line.substr(1, line.size() - 2))), i, {}});
      ++i;
    } else if ((line.front() == '"' || line.front() == '@') && !keys_.empty()) {
      i = parse_value(i);
    } else {
      understood_ = false;
      ++i;
    }
  }
}

// Parses the value starting on `line` (with its continuation lines); returns the next line.
std::size_t RegistryExport::parse_value(std::size_t line) {
  std::string_view text = trim_blanks(lines_[line]);
  std::size_t pos = 0;
  std::optional<std::string> name;
  if (text.front() == '@') {
    name = "";
    pos = 1;
  } else {
    name = read_quoted(text, pos);
  }
  std::string_view rest = name ? trim_blanks(text.substr(pos)) : std::string_view{};
  if (!name || !rest.starts_with("=")) {
    understood_ = false;
    return line + 1;
  }
  std::string_view data = trim_blanks(rest.substr(1));

  Value value{*name, std::nullopt, line, line};
  bool valid = false;
  if (data.starts_with("\"")) {
    pos = 0;
    value.data = read_quoted(data, pos);
    valid = value.data && trim_blanks(data.substr(pos)).empty();
  } else if (data.starts_with("dword:")) {
    valid = is_dword(data.substr(6));
  } else if (auto list = hex_list_after_prefix(data)) {
    valid = true;
    // A long hex value goes on over lines ending with a backslash.
    while (valid && !list->empty() && list->back() == '\\') {
      list->remove_suffix(1);
      valid = is_hex_list(*list) && value.last_line + 1 < lines_.size();
      if (valid) list = trim_blanks(lines_[++value.last_line]);
    }
    valid = valid && is_hex_list(*list);
  }
  if (!valid) {
    understood_ = false;
    return value.last_line + 1;
  }
  keys_.back().values.push_back(std::move(value));
  return keys_.back().values.back().last_line + 1;
}

const RegistryExport::Value* RegistryExport::find_value(std::string_view key,
                                                        std::string_view name) const {
  key = normalize_key(key);
  for (const Key& k : keys_) {
    if (!same_name(k.path, key)) continue;
    for (const Value& v : k.values) {
      if (same_name(v.name, name)) return &v;
    }
  }
  return nullptr;
}

std::optional<std::string> RegistryExport::string_value(std::string_view key,
                                                        std::string_view name) const {
  const Value* value = find_value(key, name);
  if (value == nullptr) return std::nullopt;
  return value->data;
}

std::vector<std::string> RegistryExport::value_names(std::string_view key) const {
  key = normalize_key(key);
  std::vector<std::string> names;
  for (const Key& k : keys_) {
    if (!same_name(k.path, key)) continue;
    for (const Value& v : k.values) {
      const bool known = std::any_of(names.begin(), names.end(),
                                     [&v](const std::string& n) { return same_name(n, v.name); });
      if (!known) names.push_back(v.name);
    }
  }
  return names;
}

bool RegistryExport::set_string_value(std::string_view key, std::string_view name,
                                      std::string_view data) {
  key = normalize_key(key);
  if (!understood_ || !is_storable_key(key) || has_control_character(name, false) ||
      has_control_character(data, false)) {
    return false;
  }
  auto value_line = [&data](std::string_view stored_name) {
    return (stored_name.empty() ? std::string("@") : quote(stored_name)) + "=" + quote(data);
  };

  if (const Value* existing = find_value(key, name)) {
    auto first = lines_.begin() + static_cast<std::ptrdiff_t>(existing->first_line);
    auto last = lines_.begin() + static_cast<std::ptrdiff_t>(existing->last_line) + 1;
    std::string line = value_line(existing->name);  // Windows keeps the stored spelling
    lines_.insert(lines_.erase(first, last), std::move(line));
  } else if (auto k = std::find_if(
                 keys_.begin(), keys_.end(),
                 [key](const Key& candidate) { return same_name(candidate.path, key); });
             k != keys_.end()) {
    std::size_t after = k->values.empty() ? k->header_line : k->values.back().last_line;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after) + 1, value_line(name));
  } else {
    if (!has_header_) lines_.insert(lines_.begin(), {std::string(kHeader), ""});
    if (!trim_blanks(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + std::string(key) + "]");
    lines_.push_back(value_line(name));
    lines_.emplace_back();
  }
  parse_lines();
  return true;
}

std::string RegistryExport::text() const {
  std::string out;
  for (const std::string& line : lines_) {
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace rt
