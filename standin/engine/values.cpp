#include "standin/engine/values.h"

#include "standin/engine/server_messages.h"
#include "standin/engine/text_util.h"

namespace standin::internal {

std::string value_text(const Value& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return {};
}

std::int64_t value_integer(const Value& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
  const std::string text = value_text(value);
  auto parsed = parse_integer(text);
  if (!parsed) fail(msg::conversion_failed(text, "int"));
  return *parsed;
}

int compare_values(const Value& a, const Value& b) {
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
