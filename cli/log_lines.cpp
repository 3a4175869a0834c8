#include "cli/log_lines.h"

namespace cli {

std::vector<std::string> LogLineSplitter::update(std::string_view text) {
  std::string_view added = text;
  if (text.substr(0, seen_.size()) == seen_) {
    added.remove_prefix(seen_.size());
  } else {
    partial_.clear();  // replaced rather than appended to: all of it is new
  }
  seen_ = text;
  partial_ += added;

  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1) {
    std::size_t length = end - start;
    if (length > 0 && partial_[end - 1] == '\r') --length;
    lines.push_back(partial_.substr(start, length));
  }
  partial_.erase(0, start);
  return lines;
}

}  // namespace cli
