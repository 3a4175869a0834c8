#include "cli/live_output.h"

#include <string>

namespace cli {
namespace {

// A message box's text on one line: its own line breaks become blanks.
std::string one_line(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += (text[i] == '\n' || text[i] == '\r') ? ' ' : text[i];
  }
  return out;
}

}  // namespace

void LiveOutput::write(std::ostream& stream, std::string_view line) {
  stream << line << '\n';
  stream.flush();
}

void LiveOutput::message(std::string_view title, std::string_view text) {
  write(err_, title.empty() ? one_line(text) : std::string(title) + ": " + one_line(text));
}

void LiveOutput::note(std::string_view text) { write(err_, "dbinstall: " + std::string(text)); }

}  // namespace cli
