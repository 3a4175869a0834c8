// The restore's percentage: SQL Server reports "N percent processed." (message 3211) for
// STATS = 10 while the restore runs; the front-end shows it (the window as a fill behind the
// status line's text, which itself stays as it is).
#include <algorithm>
#include <cctype>
#include <optional>

#include "install/installation.h"

namespace install {

namespace {

constexpr long kPercentProcessed = 3211;

// The first number in the text: servers in other languages word the message differently.
std::optional<int> percent_of(const rt::Session::ServerMessage& message) {
  if (message.number != kPercentProcessed) return std::nullopt;
  const std::string& text = message.text;
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  auto first = std::find_if(text.begin(), text.end(), digit);
  if (first == text.end()) return std::nullopt;
  int percent = 0;
  for (auto it = first; it != text.end() && digit(*it) && percent <= 100; ++it) {
    percent = percent * 10 + (*it - '0');
  }
  return std::min(percent, 100);
}

// Shows the percentages while it lives; afterwards the display is cleared and the session
// reports no more messages, however the statement ended.
class ProgressDisplay {
 public:
  ProgressDisplay(rt::Session& session, Events& events) : session_(session), events_(events) {
    events_.progress(0);
    session_.set_message_hook([this](const rt::Session::ServerMessage& message) {
      if (auto percent = percent_of(message)) events_.progress(*percent);
    });
  }
  ~ProgressDisplay() {
    session_.set_message_hook({});
    events_.progress(-1);
  }
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

 private:
  rt::Session& session_;
  Events& events_;
};

}  // namespace

long Installation::execute_showing_progress(const std::string& sql) {
  // A dry run sends no restore: there is nothing to show.
  if (entries_.dry_run) return server_.execute(sql);
  ProgressDisplay progress(server_.session(), events_);
  return server_.execute(sql);
}

}  // namespace install
