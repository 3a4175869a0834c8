#include "cli/progress_lines.h"

namespace cli {

std::optional<std::string> ProgressLines::update(std::string_view status, int percent) {
  if (percent == shown_) return std::nullopt;
  shown_ = percent < 0 ? -1 : percent;
  if (percent < 0) return std::nullopt;
  return std::string(status) + " " + std::to_string(percent) + "%";
}

}  // namespace cli
