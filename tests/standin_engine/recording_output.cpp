#include "tests/standin_engine/recording_output.h"

namespace standin::testing {

namespace {
template <typename T>
std::vector<T> all_of_kind(const std::vector<RecordingOutput::Event>& events) {
  std::vector<T> out;
  for (const auto& event : events)
    if (const auto* each = std::get_if<T>(&event)) out.push_back(*each);
  return out;
}
}  // namespace

std::vector<Message> RecordingOutput::messages() const { return all_of_kind<Message>(events); }

std::vector<Message> RecordingOutput::errors() const {
  std::vector<Message> out;
  for (const auto& message : messages())
    if (message.severity > 10) out.push_back(message);
  return out;
}

std::vector<int> RecordingOutput::error_numbers() const {
  std::vector<int> out;
  for (const auto& message : errors()) out.push_back(message.number);
  return out;
}

std::vector<int> RecordingOutput::message_numbers() const {
  std::vector<int> out;
  for (const auto& message : messages()) out.push_back(message.number);
  return out;
}

std::vector<std::string> RecordingOutput::message_texts() const {
  std::vector<std::string> out;
  for (const auto& message : messages()) out.push_back(message.text);
  return out;
}

std::vector<RecordingOutput::Done> RecordingOutput::dones() const {
  return all_of_kind<Done>(events);
}

std::vector<std::vector<Value>> RecordingOutput::rows() const {
  return all_of_kind<std::vector<Value>>(events);
}

std::vector<Column> RecordingOutput::last_columns() const {
  auto all = all_of_kind<std::vector<Column>>(events);
  return all.empty() ? std::vector<Column>{} : all.back();
}

std::optional<int> RecordingOutput::last_return_status() const {
  auto all = all_of_kind<ReturnStatus>(events);
  if (all.empty()) return std::nullopt;
  return all.back().status;
}

std::vector<RpcParameter> RecordingOutput::return_values() const {
  return all_of_kind<RpcParameter>(events);
}

std::string show(const Value& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return "NULL";
}

std::vector<std::vector<std::string>> shown(const std::vector<std::vector<Value>>& rows) {
  std::vector<std::vector<std::string>> out;
  for (const auto& row : rows) {
    std::vector<std::string> texts;
    for (const auto& value : row) texts.push_back(show(value));
    out.push_back(std::move(texts));
  }
  return out;
}

}  // namespace standin::testing
