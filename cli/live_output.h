// What dbinstall writes while it runs. Standard output: the progress log's lines as the
// procedure writes them, the restore's percentage ("<status> 40%"), and in a dry run what it
// would do. Standard error: message-box texts ("title: text") and dbinstall's own notes
// ("dbinstall: ..."). With --json, standard output carries only the report at the end, and
// the lines that would have gone there go to standard error. Every line is flushed at once.
#pragma once

#include <ostream>
#include <string_view>

namespace cli {

class LiveOutput {
 public:
  LiveOutput(std::ostream& out, std::ostream& err, bool json) : out_(out), err_(err), json_(json) {}

  void log_line(std::string_view line) { write(progress_stream(), line); }
  void progress(std::string_view line) { write(progress_stream(), line); }
  void action(std::string_view action) { write(progress_stream(), action); }
  void message(std::string_view title, std::string_view text);
  void note(std::string_view text);
  // The report at the end (the JSON object) on standard output.
  void report(std::string_view text) { write(out_, text); }

 private:
  std::ostream& progress_stream() { return json_ ? err_ : out_; }
  void write(std::ostream& stream, std::string_view line);

  std::ostream& out_;
  std::ostream& err_;
  bool json_;
};

}  // namespace cli
