// The registry of HKEY_LOCAL_MACHINE. Key paths are given in full, e.g.
// "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\MSSQLServer\Setup"; key and value names match
// without regard to case, as in Windows.
#pragma once

#include <string>
#include <string_view>

namespace rt {

class Registry {
 public:
  virtual ~Registry() = default;
  // Reads a string value into `value`. When the key or value is absent (or the store cannot
  // be read) returns false and leaves `value` as it was.
  virtual bool read(std::string_view key, std::string_view value_name, std::string& value) = 0;
  // Writes a string value, creating missing keys. False when it could not be stored.
  virtual bool write(std::string_view key, std::string_view value_name, std::string_view value) = 0;
};

}  // namespace rt
