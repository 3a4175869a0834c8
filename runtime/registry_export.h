// The text of a Windows registry export ("Windows Registry Editor Version 5.00"), kept
// line by line so that a rewrite changes only the value it sets: every other key, value,
// comment and non-string value (dword:, hex:) stays as it was.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

class RegistryExport {
 public:
  static constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

  // Reads UTF-8 export text. Lines it does not understand are skipped and noted in
  // understood(); an empty text is an empty registry.
  static RegistryExport parse(std::string_view text);

  // False when some line of the parsed text could not be understood: such a text must not
  // be written back, or the lines would be lost.
  bool understood() const { return understood_; }

  // The string data of a value ("" names the key's default value, "@"). Nothing when the
  // key or value is absent or the value is not a string. Names match without regard to case.
  std::optional<std::string> string_value(std::string_view key, std::string_view name) const;

  // The names of a key's values, of every kind, in the order they stand; a key written in
  // several places gives each name once. Empty for an absent key.
  std::vector<std::string> value_names(std::string_view key) const;

  // Sets a string value, adding the key when missing. False for a key path or text that
  // cannot be stored in an export (empty key names, line breaks and other control
  // characters).
  bool set_string_value(std::string_view key, std::string_view name, std::string_view data);

  std::string text() const;

 private:
  struct Value {
    std::string name;
    std::optional<std::string> data;  // nothing for dword:, hex: and other kinds
    std::size_t first_line;
    std::size_t last_line;
  };
  struct Key {
    std::string path;
    std::size_t header_line;
    std::vector<Value> values;
  };

  void parse_lines();
  std::size_t parse_value(std::size_t line);
  const Value* find_value(std::string_view key, std::string_view name) const;

  std::vector<std::string> lines_;
  std::vector<Key> keys_;
  bool understood_ = true;
  bool has_header_ = false;
};

}  // namespace rt
