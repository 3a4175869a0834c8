// Values as T-SQL converts and compares them: whole numbers against text convert the text,
// text compares under the case-insensitive collation, NULL compares with nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "standin/engine/engine.h"

namespace standin::internal {

inline bool is_null(const Value& value) { return std::holds_alternative<std::monostate>(value); }

std::string value_text(const Value& value);  // NULL reads as ""
// Throws 245 when the text is not a whole number.
std::int64_t value_integer(const Value& value);
// <0, 0, >0; neither may be NULL. Throws 245 when a number meets text that is not one.
int compare_values(const Value& a, const Value& b);
// Sorting order: NULL first, then compare_values.
bool value_less(const Value& a, const Value& b);

}  // namespace standin::internal
