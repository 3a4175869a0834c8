#include "standin/engine/evaluator.h"

#include <algorithm>
#include <set>

#include "standin/engine/query.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/text_util.h"
#include "standin/engine/values.h"

namespace standin::internal {

namespace {

bool is_aggregate_name(const std::string& name) {
  return name == "COUNT" || name == "COUNT_BIG" || name == "MIN" || name == "MAX" ||
         name == "SUM" || name == "AVG";
}

bool is_aggregate(const Expr& expr) {
  return expr.kind == Expr::Kind::Function && is_aggregate_name(expr.parts[0]);
}

std::string joined(const std::vector<std::string>& parts) {
  ObjectName name{parts};
  return name.text();
}

Value truth(std::optional<bool> value) {
  if (!value) return std::monostate{};
  return std::int64_t{*value ? 1 : 0};
}

std::optional<bool> as_truth(const Value& value) {
  if (is_null(value)) return std::nullopt;
  return value_integer(value) != 0;
}

std::int64_t checked(bool overflow, std::int64_t result) {
  if (overflow) fail(msg::arithmetic_overflow("int"));
  return result;
}

Value arithmetic(const std::string& op, const Value& a, const Value& b) {
  if (is_null(a) || is_null(b)) return std::monostate{};
  if (op == "+" && std::holds_alternative<std::string>(a) && std::holds_alternative<std::string>(b))
    return std::get<std::string>(a) + std::get<std::string>(b);
  std::int64_t x = value_integer(a);
  std::int64_t y = value_integer(b);
  std::int64_t result = 0;
  bool overflow = false;
  if (op == "+") {
    overflow = __builtin_add_overflow(x, y, &result);
  } else if (op == "-") {
    overflow = __builtin_sub_overflow(x, y, &result);
  } else if (op == "*") {
    overflow = __builtin_mul_overflow(x, y, &result);
  }
  if (op == "+" || op == "-" || op == "*") return checked(overflow, result);
  if (y == 0) fail(msg::divide_by_zero());
  if (x == INT64_MIN && y == -1) fail(msg::arithmetic_overflow("int"));
  return op == "/" ? x / y : x % y;
}

std::optional<bool> comparison(const std::string& op, const Value& a, const Value& b,
                               bool ansi_nulls) {
  if (is_null(a) || is_null(b)) {
    // With ANSI_NULLS off, = and <> treat NULL as a value.
    if (!ansi_nulls && (op == "=" || op == "<>")) return (is_null(a) && is_null(b)) == (op == "=");
    return std::nullopt;
  }
  int order = compare_values(a, b);
  if (op == "=") return order == 0;
  if (op == "<>") return order != 0;
  if (op == "<") return order < 0;
  if (op == "<=") return order <= 0;
  if (op == ">") return order > 0;
  return order >= 0;
}

std::u32string code_points(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    char32_t point = extra == 0 ? byte : (byte & (0x3F >> extra));
    ++i;
    for (int k = 0; k < extra && i < utf8.size(); ++k, ++i)
      point = (point << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    out.push_back(point >= U'a' && point <= U'z' ? point - (U'a' - U'A') : point);  // no case
  }
  return out;
}

// Does text[t] match the single-character pattern element at pattern[p]? Sets `next` to the
// element after it.
bool element_matches(const std::u32string& pattern, std::size_t p, char32_t c, std::size_t& next) {
  if (pattern[p] == U'_') {
    next = p + 1;
    return true;
  }
  if (pattern[p] == U'[') {
    std::size_t close = pattern.find(U']', p + 1);
    if (close != std::u32string::npos) {
      next = close + 1;
      std::size_t i = p + 1;
      bool negate = i < close && pattern[i] == U'^';
      if (negate) ++i;
      bool found = false;
      for (; i < close; ++i) {
        if (i + 2 < close && pattern[i + 1] == U'-') {
          found = found || (c >= pattern[i] && c <= pattern[i + 2]);
          i += 2;
        } else {
          found = found || c == pattern[i];
        }
      }
      return found != negate;
    }
  }
  next = p + 1;
  return pattern[p] == c;
}

bool like(std::string_view text_utf8, std::string_view pattern_utf8) {
  std::u32string text = code_points(trim_trailing_blanks(text_utf8));
  std::u32string pattern = code_points(pattern_utf8);
  std::size_t t = 0, p = 0;
  std::size_t star = std::u32string::npos, star_text = 0;
  while (t < text.size()) {
    std::size_t next = 0;
    if (p < pattern.size() && pattern[p] == U'%') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && element_matches(pattern, p, text[t], next)) {
      p = next;
      ++t;
    } else if (star != std::u32string::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'%') ++p;
  // Trailing blanks of the pattern do not have to be matched either.
  while (p < pattern.size() && pattern[p] == U' ') ++p;
  return p == pattern.size();
}

void bind_column(Expr& expr, const Scope& scope) {
  const std::string& column = expr.parts.back();
  expr.bound_source = -1;
  if (expr.parts.size() == 1) {
    for (std::size_t i = 0; i < scope.sources.size(); ++i) {
      if (!scope.sources[i].table->column_index(column)) continue;
      if (expr.bound_source >= 0) fail(msg::ambiguous_column(column), ErrorScope::Batch);
      expr.bound_source = static_cast<int>(i);
    }
    if (expr.bound_source < 0) fail(msg::invalid_column(column), ErrorScope::Batch);
  } else {
    const std::string& qualifier = expr.parts[expr.parts.size() - 2];
    for (std::size_t i = 0; i < scope.sources.size(); ++i) {
      const Source& source = scope.sources[i];
      if (iequals(source.alias.empty() ? source.name : source.alias, qualifier)) {
        expr.bound_source = static_cast<int>(i);
        break;
      }
    }
    if (expr.bound_source < 0) fail(msg::unbound_identifier(joined(expr.parts)), ErrorScope::Batch);
  }
  auto index =
      scope.sources[static_cast<std::size_t>(expr.bound_source)].table->column_index(column);
  if (!index) fail(msg::invalid_column(column), ErrorScope::Batch);
  expr.bound_column = static_cast<int>(*index);
}

void reject_loose_columns(const Expr& expr) {
  if (is_aggregate(expr)) return;
  if (expr.kind == Expr::Kind::Column)
    fail(msg::not_in_aggregate(joined(expr.parts)), ErrorScope::Batch);
  for (const auto& arg : expr.args) reject_loose_columns(arg);
}

Value aggregate(const Expr& expr, Scope& scope, const std::vector<RowSet>& rows,
                ExecContext& context) {
  const std::string& name = expr.parts[0];
  if (name.rfind("COUNT", 0) == 0 && expr.star) return static_cast<std::int64_t>(rows.size());
  if (expr.args.size() != 1) fail(msg::syntax_error_near(name), ErrorScope::Batch);
  std::vector<Value> values;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < scope.sources.size(); ++i) scope.sources[i].row = row[i];
    Value value = evaluate(expr.args[0], scope, context);
    if (!is_null(value)) values.push_back(std::move(value));
  }
  for (auto& source : scope.sources) source.row = nullptr;
  if (expr.distinct) {
    std::vector<Value> unique;
    for (auto& value : values) {
      bool seen = std::any_of(unique.begin(), unique.end(), [&](const Value& other) {
        return compare_values(value, other) == 0;
      });
      if (!seen) unique.push_back(value);
    }
    values = std::move(unique);
  }
  if (name.rfind("COUNT", 0) == 0) return static_cast<std::int64_t>(values.size());
  if (values.empty()) return std::monostate{};
  if (name == "MIN" || name == "MAX") {
    Value best = values[0];
    for (const auto& value : values) {
      int order = compare_values(value, best);
      if (name == "MIN" ? order < 0 : order > 0) best = value;
    }
    return best;
  }
  std::int64_t sum = 0;
  for (const auto& value : values) {
    if (__builtin_add_overflow(sum, value_integer(value), &sum))
      fail(msg::arithmetic_overflow("int"));
  }
  if (name == "AVG") return sum / static_cast<std::int64_t>(values.size());
  return sum;
}

}  // namespace

void bind_columns(Expr& expr, const Scope& scope) {
  if (expr.kind == Expr::Kind::Column) {
    bind_column(expr, scope);
    return;
  }
  for (auto& arg : expr.args) bind_columns(arg, scope);
}

void bind_columns(std::optional<Expr>& expr, const Scope& scope) {
  if (expr) bind_columns(*expr, scope);
}

Value evaluate(const Expr& expr, const Scope& scope, ExecContext& context) {
  switch (expr.kind) {
    case Expr::Kind::Literal:
      return expr.value;
    case Expr::Kind::Column: {
      if (expr.bound_source < 0) fail(msg::invalid_column(expr.parts.back()), ErrorScope::Batch);
      const auto* row = scope.sources[static_cast<std::size_t>(expr.bound_source)].row;
      if (row == nullptr) return std::monostate{};
      return (*row)[static_cast<std::size_t>(expr.bound_column)];
    }
    case Expr::Kind::Variable: {
      std::string key = to_lower_ascii(expr.parts[0]);
      if (context.parameters != nullptr) {
        auto found = context.parameters->find(key);
        if (found != context.parameters->end()) return found->second;
      }
      fail(msg::undeclared_variable(expr.parts[0]), ErrorScope::Batch);
    }
    case Expr::Kind::Global:
      return global_variable(to_upper_ascii(expr.parts[0]), context);
    case Expr::Kind::Function: {
      if (is_aggregate(expr)) {
        // An aggregate met outside an aggregate query: over no rows.
        Scope empty = scope;
        return aggregate(expr, empty, {}, context);
      }
      std::vector<Value> arguments;
      for (const auto& arg : expr.args) arguments.push_back(evaluate(arg, scope, context));
      return call_function(expr, arguments, context);
    }
    case Expr::Kind::Unary: {
      Value operand = evaluate(expr.args[0], scope, context);
      if (expr.op == "NOT") {
        auto value = as_truth(operand);
        return truth(value ? std::optional<bool>(!*value) : std::nullopt);
      }
      if (is_null(operand)) return operand;
      if (expr.op == "-") return arithmetic("-", std::int64_t{0}, operand);
      return value_integer(operand);
    }
    case Expr::Kind::Binary: {
      if (expr.op == "AND" || expr.op == "OR") {
        auto left = as_truth(evaluate(expr.args[0], scope, context));
        bool is_and = expr.op == "AND";
        if (left && *left != is_and) return truth(left);  // false AND x, true OR x
        auto right = as_truth(evaluate(expr.args[1], scope, context));
        if (right && *right != is_and) return truth(right);
        if (!left || !right) return std::monostate{};
        return truth(is_and);
      }
      Value left = evaluate(expr.args[0], scope, context);
      Value right = evaluate(expr.args[1], scope, context);
      if (expr.op.size() <= 2 && (expr.op[0] == '=' || expr.op[0] == '<' || expr.op[0] == '>'))
        return truth(comparison(expr.op, left, right, context.session.ansi_nulls));
      return arithmetic(expr.op, left, right);
    }
    case Expr::Kind::IsNull: {
      bool null = is_null(evaluate(expr.args[0], scope, context));
      return truth(null != expr.negated);
    }
    case Expr::Kind::Like: {
      Value text = evaluate(expr.args[0], scope, context);
      Value pattern = evaluate(expr.args[1], scope, context);
      if (is_null(text) || is_null(pattern)) return std::monostate{};
      return truth(like(value_text(text), value_text(pattern)) != expr.negated);
    }
    case Expr::Kind::In: {
      Value value = evaluate(expr.args[0], scope, context);
      if (is_null(value)) return std::monostate{};
      bool unknown = false;
      for (std::size_t i = 1; i < expr.args.size(); ++i) {
        Value candidate = evaluate(expr.args[i], scope, context);
        if (is_null(candidate)) {
          unknown = true;
        } else if (compare_values(value, candidate) == 0) {
          return truth(!expr.negated);
        }
      }
      if (unknown) return std::monostate{};
      return truth(expr.negated);
    }
    case Expr::Kind::Between: {
      Value value = evaluate(expr.args[0], scope, context);
      Value low = evaluate(expr.args[1], scope, context);
      Value high = evaluate(expr.args[2], scope, context);
      if (is_null(value) || is_null(low) || is_null(high)) return std::monostate{};
      bool inside = compare_values(value, low) >= 0 && compare_values(value, high) <= 0;
      return truth(inside != expr.negated);
    }
    case Expr::Kind::Exists:
      return truth(select_has_rows(*expr.subquery, context));
    case Expr::Kind::Cast:
      return cast_value(evaluate(expr.args[0], scope, context), expr.cast_type);
  }
  return std::monostate{};
}

bool holds(const Expr& expr, const Scope& scope, ExecContext& context) {
  auto value = as_truth(evaluate(expr, scope, context));
  return value.value_or(false);
}

bool contains_aggregate(const Expr& expr) {
  if (is_aggregate(expr)) return true;
  return std::any_of(expr.args.begin(), expr.args.end(),
                     [](const Expr& arg) { return contains_aggregate(arg); });
}

Value evaluate_aggregate(const Expr& expr, Scope& scope, const std::vector<RowSet>& rows,
                         ExecContext& context) {
  reject_loose_columns(expr);
  if (is_aggregate(expr)) return aggregate(expr, scope, rows, context);
  if (!contains_aggregate(expr)) return evaluate(expr, scope, context);
  // An expression over aggregates: compute them, then the expression over the results.
  Expr copy = expr;
  for (auto& arg : copy.args) {
    Expr literal;
    literal.value = evaluate_aggregate(arg, scope, rows, context);
    arg = std::move(literal);
  }
  return evaluate(copy, scope, context);
}

Column column_of(const TableColumn& column) {
  Column out;
  out.name = column.name;
  out.nullable = column.nullable;
  if (is_integer_type(column.type)) {
    out.type = Column::Type::Int;
  } else if (column.type == SqlType::VarBinary) {
    out.type = Column::Type::VarBinary;
    out.max_chars = column.length;
  } else {
    out.type = Column::Type::NVarChar;
    out.max_chars = column.length > 0 ? std::min(column.length, 4000) : 4000;
  }
  return out;
}

namespace {

// The result column of a value of this declared type, when the type is one the server knows.
std::optional<Column> column_of_type(const TypeName& type_name) {
  auto type = sql_type_named(type_name.name);
  if (!type) return std::nullopt;
  Column out;
  out.nullable = true;
  if (is_integer_type(*type)) {
    out.type = Column::Type::Int;
    return out;
  }
  int length = type_name.length > 0 ? type_name.length : (type_name.length == 0 ? 30 : -1);
  if (*type == SqlType::VarBinary) {
    out.type = Column::Type::VarBinary;
    out.max_chars = length > 0 ? length : 8000;
  } else {
    out.type = Column::Type::NVarChar;
    out.max_chars = length > 0 ? std::min(length, 4000) : 4000;
  }
  return out;
}

}  // namespace

std::optional<Column> infer_column(const Expr& expr, const Scope& scope,
                                   const ExecContext& context) {
  Column out;
  out.name = "";
  auto text = [&](int chars, bool nullable) {
    out.type = Column::Type::NVarChar;
    out.max_chars = chars;
    out.nullable = nullable;
    return out;
  };
  auto number = [&](bool nullable) {
    out.type = Column::Type::Int;
    out.nullable = nullable;
    return out;
  };
  switch (expr.kind) {
    case Expr::Kind::Column: {
      if (expr.bound_source < 0) return std::nullopt;
      const Table* table = scope.sources[static_cast<std::size_t>(expr.bound_source)].table;
      Column column = column_of(table->columns[static_cast<std::size_t>(expr.bound_column)]);
      column.name = "";
      return column;
    }
    case Expr::Kind::Literal:
      if (const auto* value = std::get_if<std::string>(&expr.value))
        return text(
            std::max(1, static_cast<int>(std::min<std::size_t>(utf16_length(*value), 4000))),
            false);
      if (const auto* bytes = std::get_if<Bytes>(&expr.value)) {
        out.type = Column::Type::VarBinary;
        out.max_chars =
            std::max(1, static_cast<int>(std::min<std::size_t>(bytes->data.size(), 8000)));
        out.nullable = false;
        return out;
      }
      return number(is_null(expr.value));
    case Expr::Kind::Global: {
      std::string name = to_upper_ascii(expr.parts[0]);
      if (name == "@@VERSION") return text(300, false);
      if (name == "@@SERVERNAME" || name == "@@SERVICENAME" || name == "@@LANGUAGE")
        return text(128, false);
      return number(name == "@@IDENTITY");
    }
    case Expr::Kind::Function: {
      const std::string& name = expr.parts[0];
      if (name == "COUNT" || name == "COUNT_BIG") return number(false);
      if (name == "SUSER_SID") {
        out.type = Column::Type::VarBinary;
        out.max_chars = 85;
        out.nullable = true;
        return out;
      }
      if (name == "LEN" || name == "DB_ID" || name == "IS_SRVROLEMEMBER" || name == "OBJECT_ID" ||
          name == "ABS" || name == "CHARINDEX" || name == "DATALENGTH" || name == "HAS_DBACCESS" ||
          name == "SUM" || name == "AVG" || name == "APPLOCK_TEST")
        return number(true);
      if (name == "MIN" || name == "MAX") {
        if (!expr.args.empty()) {
          auto inner = infer_column(expr.args[0], scope, context);
          if (inner) inner->nullable = true;
          return inner;
        }
        return std::nullopt;
      }
      if (name == "DB_NAME" || name == "SUSER_SNAME" || name == "SUSER_NAME" ||
          name == "USER_NAME" || name == "USER" || name == "CURRENT_USER" ||
          name == "SESSION_USER" || name == "SYSTEM_USER" || name == "ORIGINAL_LOGIN" ||
          name == "HOST_NAME" || name == "APP_NAME" || name == "SERVERPROPERTY" ||
          name == "DATABASEPROPERTYEX")
        return text(128, true);
      if (name == "APPLOCK_MODE") return text(32, false);
      return std::nullopt;
    }
    case Expr::Kind::Cast:
      return column_of_type(expr.cast_type);
    case Expr::Kind::Variable: {
      if (context.declared == nullptr) return std::nullopt;
      auto declared = context.declared->find(to_lower_ascii(expr.parts[0]));
      if (declared == context.declared->end()) return std::nullopt;
      return column_of_type(declared->second);
    }
    default:
      return std::nullopt;
  }
}

Value cast_value(const Value& value, const TypeName& type_name) {
  auto type = sql_type_named(type_name.name);
  if (!type)
    fail(make_message(243, 16, "Type " + type_name.name + " is not a defined system type."),
         ErrorScope::Batch);
  if (is_null(value)) return value;
  std::size_t length = type_name.length > 0 ? static_cast<std::size_t>(type_name.length)
                                            : (type_name.length == 0 ? 30 : SIZE_MAX);
  if (*type == SqlType::VarBinary) {
    std::string bytes;
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
      int width = *number >= INT32_MIN && *number <= INT32_MAX ? 4 : 8;
      for (int i = width - 1; i >= 0; --i)
        bytes.push_back(static_cast<char>(static_cast<std::uint64_t>(*number) >> (8 * i)));
    } else {
      bytes = value_text(value);
    }
    if (bytes.size() > length) bytes.resize(length);
    return Bytes{std::move(bytes)};
  }
  if (is_integer_type(*type)) {
    std::int64_t number = value_integer(value);
    if (*type == SqlType::Bit) return std::int64_t{number != 0 ? 1 : 0};
    if ((*type == SqlType::Int && (number < INT32_MIN || number > INT32_MAX)) ||
        (*type == SqlType::SmallInt && (number < INT16_MIN || number > INT16_MAX)) ||
        (*type == SqlType::TinyInt && (number < 0 || number > 255)))
      fail(msg::arithmetic_overflow(sql_type_name(*type)));
    return number;
  }
  std::string text = value_text(value);
  if (length != SIZE_MAX) text = utf8_prefix(text, length);
  return text;
}

}  // namespace standin::internal
