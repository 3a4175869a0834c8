// Binds column names to the tables a statement reads and computes expressions over their
// rows. Conditions are values too: 1 true, 0 false, NULL unknown.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "standin/engine/ast.h"
#include "standin/engine/catalog.h"
#include "standin/engine/server_state.h"

namespace standin::internal {

// One table of a FROM clause (or the target of INSERT/UPDATE/DELETE) while a statement runs.
struct Source {
  std::string name;   // the table's name
  std::string alias;  // empty when none
  const Table* table = nullptr;
  const std::vector<Value>* row = nullptr;  // the current row, nullptr outside any row
};

struct Scope {
  std::vector<Source> sources;
};

// One combination of rows, one per source.
using RowSet = std::vector<const std::vector<Value>*>;

// Resolves every column name in `expr` (207 unknown, 209 ambiguous, 4104 unknown qualifier).
void bind_columns(Expr& expr, const Scope& scope);
void bind_columns(std::optional<Expr>& expr, const Scope& scope);

Value evaluate(const Expr& expr, const Scope& scope, ExecContext& context);
// True only for a known true; unknown counts as false, as in WHERE.
bool holds(const Expr& expr, const Scope& scope, ExecContext& context);

bool contains_aggregate(const Expr& expr);
// Evaluates an expression whose aggregates run over `rows`; the sources of `scope` are set to
// each row in turn. Column names outside an aggregate answer 8120.
Value evaluate_aggregate(const Expr& expr, Scope& scope, const std::vector<RowSet>& rows,
                         ExecContext& context);

// The result column an expression makes, when its type follows from the expression and the
// variables' declared types.
std::optional<Column> infer_column(const Expr& expr, const Scope& scope,
                                   const ExecContext& context);
Column column_of(const TableColumn& column);

// A value brought to a declared type, as CAST does (text and binary are cut to the length;
// a number becomes the bytes of an int, or of a bigint when it needs them).
Value cast_value(const Value& value, const TypeName& type);

// Calls a built-in function other than an aggregate (builtin_functions.cpp).
Value call_function(const Expr& call, const std::vector<Value>& arguments, ExecContext& context);
Value global_variable(const std::string& name, ExecContext& context);

}  // namespace standin::internal
