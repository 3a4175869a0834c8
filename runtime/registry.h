// The registry of HKEY_LOCAL_MACHINE. Key paths are given in full, e.g.
// "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\MSSQLServer\Setup"; key and value names match
// without regard to case, as in Windows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rt {

class Registry {
 public:
  virtual ~Registry() = default;
  // Reads a string value into `value`. When the key or value is absent (or the store cannot
  // be read) returns false and leaves `value` as it was.
  virtual bool read(std::string_view key, std::string_view value_name, std::string& value) = 0;
  // Writes a string value, creating missing keys. False when it could not be stored.
  virtual bool write(std::string_view key, std::string_view value_name, std::string_view value) = 0;
  // The names of the values a key holds, of every kind, in stored order ("" names the key's
  // default value); empty when the key is absent or the store cannot be read. Finding the
  // instances of SQL Server 2005 and later needs it: they are named by values, not keys.
  virtual std::vector<std::string> value_names(std::string_view key) = 0;
};

}  // namespace rt
