// The running log of the installer window is one text that only grows: the design text
// "none", then each line with "\r\n" appended. This turns each new text of it into the lines
// it completed, so they can be printed as they happen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

class LogLineSplitter {
 public:
  // `baseline`: the log's text before the procedure writes to it.
  explicit LogLineSplitter(std::string baseline) : seen_(std::move(baseline)) {}

  // The lines that `text`, the log's new text, completes (without their line ends).
  std::vector<std::string> update(std::string_view text);

 private:
  std::string seen_;
  std::string partial_;  // the start of a line still without its end
};

}  // namespace cli
