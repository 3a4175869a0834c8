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

std::vector<std::vector<std::string>> RecordingOutput::shown_columns(
    const std::vector<std::string>& names) const {
  std::vector<Column> columns = last_columns();
  std::vector<std::size_t> picked;
  for (const auto& name : names) {
    std::size_t i = 0;
    while (i < columns.size() && columns[i].name != name) ++i;
    picked.push_back(i);
  }
  // Rows of the last result set: those after its COLMETADATA.
  std::vector<std::vector<std::string>> out;
  bool in_last = false;
  for (const auto& event : events) {
    if (std::holds_alternative<std::vector<Column>>(event)) {
      in_last = true;
      out.clear();
    } else if (const auto* row = std::get_if<std::vector<Value>>(&event); row && in_last) {
      std::vector<std::string> texts;
      for (std::size_t i : picked) texts.push_back(i < row->size() ? show((*row)[i]) : "?");
      out.push_back(std::move(texts));
    }
  }
  return out;
}

std::string show(const Value& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* bytes = std::get_if<Bytes>(&value)) {
    std::string hex = "0x";
    for (unsigned char byte : bytes->data) {
      hex.push_back("0123456789ABCDEF"[byte >> 4]);
      hex.push_back("0123456789ABCDEF"[byte & 0x0F]);
    }
    return hex;
  }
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
