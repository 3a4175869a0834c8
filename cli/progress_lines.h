// The restore's percentage as printable lines: the window shows it as a fill behind the
// status line; dbinstall prints "<status line> <percent>%" once for each new figure. A
// negative figure clears the display: nothing is printed, and the next figure starts anew.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cli {

class ProgressLines {
 public:
  std::optional<std::string> update(std::string_view status, int percent);

 private:
  int shown_ = -1;
};

}  // namespace cli
