#include "standin/engine/values.h"

#include "standin/engine/server_messages.h"
#include "standin/engine/text_util.h"

namespace standin::internal {

std::string value_text(const Value& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* bytes = std::get_if<Bytes>(&value)) return bytes->data;
  return {};
}

std::int64_t value_integer(const Value& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
  if (const auto* bytes = std::get_if<Bytes>(&value)) {
    // As CONVERT(int, 0x...) reads it: the last bytes, most significant first.
    std::uint64_t number = 0;
    std::size_t start = bytes->data.size() > 8 ? bytes->data.size() - 8 : 0;
    for (std::size_t i = start; i < bytes->data.size(); ++i)
      number = (number << 8) | static_cast<unsigned char>(bytes->data[i]);
    return static_cast<std::int64_t>(number);
  }
  const std::string text = value_text(value);
  auto parsed = parse_integer(text);
  if (!parsed) fail(msg::conversion_failed(text, "int"));
  return *parsed;
}

int compare_values(const Value& a, const Value& b) {
  // Binary values compare byte by byte, with text taken as its bytes.
  if (std::holds_alternative<Bytes>(a) || std::holds_alternative<Bytes>(b)) {
    int order = value_text(a).compare(value_text(b));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }
  const auto* text_a = std::get_if<std::string>(&a);
  const auto* text_b = std::get_if<std::string>(&b);
  if (text_a != nullptr && text_b != nullptr) return compare_text(*text_a, *text_b);
  std::int64_t x = value_integer(a);
  std::int64_t y = value_integer(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

bool value_less(const Value& a, const Value& b) {
  if (is_null(a) || is_null(b)) return is_null(a) && !is_null(b);
  return compare_values(a, b) < 0;
}

}  // namespace standin::internal
