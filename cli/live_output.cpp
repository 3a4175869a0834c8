#include "cli/live_output.h"

#include <string>

#include "runtime/strings.h"

namespace cli {

using rt::one_line;

void LiveOutput::write(std::ostream& stream, std::string_view line) {
  stream << line << '\n';
  stream.flush();
}

void LiveOutput::message(std::string_view title, std::string_view text) {
  write(err_, title.empty() ? one_line(text) : std::string(title) + ": " + one_line(text));
}

void LiveOutput::note(std::string_view text) { write(err_, "dbinstall: " + std::string(text)); }

}  // namespace cli
