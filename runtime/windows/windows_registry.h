// The Windows registry. 64-bit Windows keeps two views of HKEY_LOCAL_MACHINE\SOFTWARE: a
// 32-bit SQL Server or client keeps its entries in the 32-bit one. So a value is read from
// the 64-bit view first, then from the 32-bit view, and a value is written into both, so that
// 32-bit and 64-bit programs find it. Key paths start with the root's full name
// ("HKEY_LOCAL_MACHINE\SOFTWARE\..."); names match without regard to case, as Windows does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/registry.h"

namespace rt {

class WindowsRegistry : public Registry {
 public:
  WindowsRegistry() = default;

  // String values (REG_SZ, and REG_EXPAND_SZ as stored, unexpanded).
  bool read(std::string_view key, std::string_view value_name, std::string& value) override;
  // A REG_SZ value in both views; false unless both took it (a process without elevation may
  // not write under HKEY_LOCAL_MACHINE).
  bool write(std::string_view key, std::string_view value_name, std::string_view value) override;
  // The names in the 64-bit view, then those only the 32-bit view holds.
  std::vector<std::string> value_names(std::string_view key) override;
};

}  // namespace rt
