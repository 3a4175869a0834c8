// The faults file, root/.standin/faults, lets a test make the server misbehave. It is read
// again before every statement, so a test may write, change or delete it between
// statements; no file means no faults.
//
// One rule per line; blank lines and lines whose first non-blank character is '#' are
// skipped. The first rule whose pattern matches the statement's text wins:
//
//   fail <number> <severity> /REGEX/ <message text>
//       the statement does not run; it fails with that error (state 1). A severity of 20 or
//       more also closes the connection, as SQL Server does.
//   delay <milliseconds> /REGEX/
//       wait that long (at most 600000), then run the statement normally. A RESTORE DATABASE
//       waits once it has begun. While it waits, root/.standin/held holds the statement's
//       text. When the client goes away meanwhile (closes the connection, is killed), the
//       statement stops as SQL Server stops one whose connection broke: it never runs, and
//       a RESTORE DATABASE leaves its database in the middle of a restore.
//   drop /REGEX/
//       start the statement and close the connection: nothing the statement would change is
//       changed, except that a RESTORE DATABASE first reports progress up to "50 percent
//       processed." and then, its client gone, leaves its database in the middle of a restore.
//
// REGEX is an ECMAScript regular expression searched case-insensitively anywhere in the
// statement's text (for sp_executesql, the text of each statement inside it), or in its first
// 4096 bytes for longer statements, since the regex engine recurses per character; write "\/"
// for a "/" within it. The message text runs to the end of the line and may contain anything.
// A line that does not follow these forms makes every statement fail with error 50000 that
// names the line, so a mistake in a test shows at once.
#include "standin/engine/faults.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "standin/engine/server_files.h"
#include "standin/engine/text_util.h"

namespace standin::internal {

namespace {

constexpr std::size_t kMaxFaultsBytes = 1 << 20;
constexpr int kMaxDelay = 600000;
constexpr std::size_t kMaxMatchedBytes = 4096;

class LineReader {
 public:
  explicit LineReader(std::string_view line) : line_(line) {}

  std::string_view word() {
    skip_blanks();
    std::size_t start = pos_;
    while (pos_ < line_.size() && !std::isspace(static_cast<unsigned char>(line_[pos_]))) ++pos_;
    return line_.substr(start, pos_ - start);
  }

  std::optional<int> number() {
    std::string_view text = word();
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
      return std::nullopt;
    return value;
  }

  // /pattern/ with "\/" standing for "/".
  std::optional<std::string> pattern() {
    skip_blanks();
    if (pos_ >= line_.size() || line_[pos_] != '/') return std::nullopt;
    std::string out;
    for (++pos_; pos_ < line_.size(); ++pos_) {
      char c = line_[pos_];
      if (c == '\\' && pos_ + 1 < line_.size() && line_[pos_ + 1] == '/') {
        out.push_back('/');
        ++pos_;
      } else if (c == '/') {
        ++pos_;
        return out;
      } else {
        out.push_back(c);
      }
    }
    return std::nullopt;
  }

  std::string_view rest() {
    skip_blanks();
    return trim_blanks(line_.substr(pos_));
  }

 private:
  void skip_blanks() {
    while (pos_ < line_.size() && std::isspace(static_cast<unsigned char>(line_[pos_]))) ++pos_;
  }

  std::string_view line_;
  std::size_t pos_ = 0;
};

std::optional<FaultRule> parse_rule(std::string_view line, std::string& why) {
  LineReader reader(line);
  std::string_view action = reader.word();
  FaultRule rule;
  if (iequals(action, "fail")) {
    rule.action = FaultRule::Action::Fail;
    auto number = reader.number();
    auto severity = reader.number();
    if (!number || !severity || *severity < 0 || *severity > 25) {
      why = "expected: fail <number> <severity> /REGEX/ <message text>";
      return std::nullopt;
    }
    rule.number = *number;
    rule.severity = *severity;
  } else if (iequals(action, "delay")) {
    rule.action = FaultRule::Action::Delay;
    auto milliseconds = reader.number();
    if (!milliseconds || *milliseconds < 0) {
      why = "expected: delay <milliseconds> /REGEX/";
      return std::nullopt;
    }
    rule.milliseconds = std::min(*milliseconds, kMaxDelay);
  } else if (iequals(action, "drop")) {
    rule.action = FaultRule::Action::Drop;
  } else {
    why = "unknown action '" + std::string(action) + "'";
    return std::nullopt;
  }
  auto pattern = reader.pattern();
  if (!pattern) {
    why = "expected a /REGEX/";
    return std::nullopt;
  }
  try {
    rule.pattern = std::regex(*pattern, std::regex::ECMAScript | std::regex::icase);
  } catch (const std::regex_error& error) {
    why = std::string("bad regular expression: ") + error.what();
    return std::nullopt;
  }
  std::string_view rest = reader.rest();
  if (rule.action == FaultRule::Action::Fail) {
    rule.text = std::string(rest);
  } else if (!rest.empty()) {
    why = "unexpected text after the pattern";
    return std::nullopt;
  }
  return rule;
}

}  // namespace

FaultRules parse_fault_rules(std::string_view content) {
  FaultRules result;
  int number = 0;
  while (!content.empty()) {
    std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
    ++number;
    std::string_view trimmed = trim_blanks(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    std::string why;
    auto rule = parse_rule(trimmed, why);
    if (!rule) {
      result.problem =
          "Malformed line " + std::to_string(number) + " in the stand-in faults file: " + why;
      result.rules.clear();
      return result;
    }
    result.rules.push_back(std::move(*rule));
  }
  return result;
}

FaultRules read_fault_rules(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return {};
  int os_error = 0;
  auto content = read_file(file, kMaxFaultsBytes, os_error);
  if (!content) return {};
  return parse_fault_rules(*content);
}

const FaultRule* matching_rule(const FaultRules& rules, std::string_view statement) {
  statement = statement.substr(0, kMaxMatchedBytes);
  for (const auto& rule : rules.rules) {
    try {
      if (std::regex_search(statement.begin(), statement.end(), rule.pattern)) return &rule;
    } catch (const std::regex_error&) {
      // A pattern too complex for this text: it does not match.
    }
  }
  return nullptr;
}

std::filesystem::path faults_path(const std::filesystem::path& root) {
  return root / ".standin" / "faults";
}

std::filesystem::path held_mark_path(const std::filesystem::path& root) {
  return root / ".standin" / "held";
}

}  // namespace standin::internal
