// An Output that keeps everything a statement answers, in order, for tests to inspect.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "standin/engine/engine.h"

namespace standin::testing {

class RecordingOutput : public Output {
 public:
  struct Done {
    bool error;
    std::optional<std::int64_t> row_count;
  };
  struct DatabaseChanged {
    std::string old_name;
    std::string new_name;
  };
  struct Flush {};
  struct ReturnStatus {
    int status;
  };
  using Event = std::variant<Message, std::vector<Column>, std::vector<Value>, Done,
                             DatabaseChanged, Flush, ReturnStatus, RpcParameter>;

  void message(const Message& message) override { events.emplace_back(message); }
  void columns(const std::vector<Column>& columns) override { events.emplace_back(columns); }
  void row(const std::vector<Value>& values) override { events.emplace_back(values); }
  void done(bool error, std::optional<std::int64_t> row_count) override {
    events.emplace_back(Done{error, row_count});
  }
  void database_changed(const std::string& old_name, const std::string& new_name) override {
    events.emplace_back(DatabaseChanged{old_name, new_name});
  }
  void flush() override { events.emplace_back(Flush{}); }
  void return_status(int status) override { events.emplace_back(ReturnStatus{status}); }
  void return_value(const RpcParameter& parameter) override { events.emplace_back(parameter); }
  bool client_gone() override { return gone && gone(); }

  std::vector<Message> messages() const;
  std::vector<Message> errors() const;  // severity above 10
  std::vector<int> error_numbers() const;
  std::vector<int> message_numbers() const;  // errors and informational messages
  std::vector<std::string> message_texts() const;
  std::vector<Done> dones() const;
  std::vector<std::vector<Value>> rows() const;  // of every result set
  std::vector<Column> last_columns() const;
  // The rows of the last result set, shown, with only the named columns in that order.
  std::vector<std::vector<std::string>> shown_columns(const std::vector<std::string>& names) const;
  bool any_error() const { return !errors().empty(); }
  std::optional<int> last_return_status() const;
  std::vector<RpcParameter> return_values() const;

  std::vector<Event> events;
  // Asked while a statement is held or reports progress: the client has gone once it says so.
  std::function<bool()> gone;
};

// "text" / 42 / NULL, for readable expectations.
std::string show(const Value& value);
std::vector<std::vector<std::string>> shown(const std::vector<std::vector<Value>>& rows);

}  // namespace standin::testing
