// Finding the tables a statement names, and running SELECT.
#pragma once

#include <optional>
#include <vector>

#include "standin/engine/ast.h"
#include "standin/engine/catalog.h"
#include "standin/engine/server_state.h"

namespace standin::internal {

// A table a statement names: a user table, or a system view made up for this statement.
struct ResolvedTable {
  Database* database = nullptr;
  Table* table = nullptr;     // a user table's catalog entry, without its rows
  std::optional<Table> view;  // a system view, or a user table read with its rows

  const Table& get() const { return view ? *view : *table; }
};

// Throws 208 when the name leads nowhere. For reading, a user table comes with its rows (in
// `view`); `for_writing` gives only the catalog entry and refuses system views (259).
ResolvedTable resolve_table(const ObjectName& name, ExecContext& context, bool for_writing);
// The database a table name points into (its qualifier or the current one; tempdb for #names).
// Throws 208 with the name when that database does not exist.
Database& database_of(const ObjectName& name, ExecContext& context);

struct ResultSet {
  std::vector<Column> columns;
  std::vector<std::vector<Value>> rows;
};

ResultSet run_select(SelectStatement& select, ExecContext& context);
bool select_has_rows(SelectStatement& select, ExecContext& context);

}  // namespace standin::internal
