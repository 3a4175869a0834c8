#include "standin/engine/table_statements.h"

#include <algorithm>
#include <filesystem>

#include "standin/engine/database_limits.h"
#include "standin/engine/evaluator.h"
#include "standin/engine/query.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/table_store.h"
#include "standin/engine/text_util.h"
#include "standin/engine/values.h"

namespace standin::internal {

namespace {

std::string full_name(const Database& database, const Table& table) {
  return database.name + ".dbo." + table.name;
}

void integer_range(std::int64_t number, SqlType type) {
  bool fits = true;
  switch (type) {
    case SqlType::Bit:
      return;
    case SqlType::TinyInt:
      fits = number >= 0 && number <= 255;
      break;
    case SqlType::SmallInt:
      fits = number >= INT16_MIN && number <= INT16_MAX;
      break;
    case SqlType::Int:
      fits = number >= INT32_MIN && number <= INT32_MAX;
      break;
    default:
      break;
  }
  if (!fits) fail({msg::arithmetic_overflow(sql_type_name(type)), msg::statement_terminated()});
}

// A value as the column stores it, or the error SQL Server gives for it.
Value stored_value(const Value& value, const TableColumn& column, const std::string& table,
                   const char* statement) {
  if (is_null(value)) {
    if (!column.nullable)
      fail({msg::null_not_allowed(column.name, table, statement), msg::statement_terminated()});
    return value;
  }
  if (is_integer_type(column.type)) {
    std::int64_t number = value_integer(value);
    integer_range(number, column.type);
    if (column.type == SqlType::Bit) number = number != 0 ? 1 : 0;
    return number;
  }
  std::string text = value_text(value);
  bool national = column.type == SqlType::NChar || column.type == SqlType::NVarChar;
  if (column.length > 0) {
    auto limit = static_cast<std::size_t>(column.length);
    std::size_t length = national ? utf16_length(text) : code_page_length(text);
    if (length > limit)
      fail({msg::truncated(table, column.name, utf8_prefix(text, limit)),
            msg::statement_terminated()});
    if (column.type == SqlType::Char || column.type == SqlType::NChar)
      text.append(limit - length, ' ');
  }
  return text;
}

// VALUES takes constants and variables, not column names.
void reject_column_names(const Expr& expr) {
  if (expr.kind == Expr::Kind::Column) {
    fail(
        make_message(128, 15,
                     "The name \"" + expr.parts.back() +
                         "\" is not permitted in this context. Valid expressions are constants, "
                         "constant expressions, and (in some contexts) variables. Column names are "
                         "not permitted."),
        ErrorScope::Batch);
  }
  for (const auto& arg : expr.args) reject_column_names(arg);
}

TableColumn column_from_definition(const ColumnDefinition& definition, int number,
                                   ExecContext& context) {
  TableColumn column;
  column.name = definition.name;
  auto type = sql_type_named(definition.type.name);
  // The stand-in's tables hold no binary columns.
  if (!type || *type == SqlType::VarBinary)
    fail(msg::unknown_type(number, definition.type.name), ErrorScope::Batch);
  column.type = *type;
  int length = definition.type.length;
  bool national = *type == SqlType::NChar || *type == SqlType::NVarChar;
  if (is_integer_type(*type)) {
    if (length != 0)
      fail(make_message(2716, 16,
                        "Column, parameter, or variable #" + std::to_string(number) +
                            ": Cannot specify a column width on data type " + definition.type.name +
                            "."),
           ErrorScope::Batch);
  } else {
    bool variable = *type == SqlType::VarChar || *type == SqlType::NVarChar;
    if (iequals(definition.type.name, "text") || iequals(definition.type.name, "ntext"))
      length = -1;
    if (length == 0) length = iequals(definition.type.name, "sysname") ? 128 : 1;
    if (length == -1 && !variable) fail(msg::syntax_error_near("max"), ErrorScope::Batch);
    if (national && length > 4000)
      fail(make_message(2717, 16,
                        "The size (" + std::to_string(length) + ") given to the column '" +
                            definition.name +
                            "' exceeds the maximum allowed for any data type (4000)."),
           ErrorScope::Batch);
    column.length = length;
  }
  column.nullable = definition.nullable.value_or(true);
  if (definition.default_value) {
    Scope none;
    reject_column_names(*definition.default_value);
    column.default_value = evaluate(*definition.default_value, none, context);
  }
  return column;
}

}  // namespace

void create_table(CreateTableStatement& statement, ExecContext& context) {
  Database& database = database_of(statement.table, context);
  const auto& parts = statement.table.parts;
  if (parts.size() >= 2 && !parts[parts.size() - 2].empty() &&
      !iequals(parts[parts.size() - 2], "dbo"))
    fail(make_message(2760, 16,
                      "The specified schema name \"" + parts[parts.size() - 2] +
                          "\" either does not exist or you do not have permission to use it."));
  const std::string& name = statement.table.object();
  if (database.find_table(name) != nullptr) fail(msg::object_exists(name));
  Table table;
  table.name = name;
  int number = 1;
  for (const auto& definition : statement.columns) {
    TableColumn column = column_from_definition(definition, number++, context);
    if (table.column_index(column.name))
      fail(make_message(2705, 16,
                        "Column names in each table must be unique. Column name '" + column.name +
                            "' in table '" + name + "' is specified more than once."));
    table.columns.push_back(std::move(column));
  }
  table.object_id = context.server.catalog.next_object_id++;
  remove_table_rows(context.server, database, table);  // a file an interrupted run left
  database.tables.push_back(std::move(table));
  context.server.persist();
}

void drop_tables(DropTableStatement& statement, ExecContext& context) {
  // Tables named before a missing one stay dropped, as on SQL Server. Their rows go once the
  // catalog without them is saved.
  std::vector<std::filesystem::path> dropped;
  auto finish = [&] {
    if (dropped.empty()) return;
    context.server.persist();
    for (const auto& path : dropped) {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
      context.server.checked_tables.erase(path.string());
    }
  };
  for (const auto& name : statement.tables) {
    Database* database = context.server.catalog.find_database(
        name.parts.size() >= 3 && !name.parts[name.parts.size() - 3].empty()
            ? name.parts[name.parts.size() - 3]
            : context.session.database);
    if (!name.object().empty() && name.object()[0] == '#')
      database = context.server.catalog.find_database("tempdb");
    Table* table = database != nullptr ? database->find_table(name.object()) : nullptr;
    if (table == nullptr) {
      if (statement.if_exists) continue;
      finish();
      fail(make_message(3701, 11,
                        "Cannot drop the table '" + name.text() +
                            "', because it does not exist or you do not have permission."));
    }
    dropped.push_back(table_file(context.server.root, *database, *table));
    database->tables.erase(database->tables.begin() + (table - database->tables.data()));
  }
  finish();
}

namespace {
// What rows take in a data file, near enough to grow the file for them.
std::int64_t approximate_bytes(const std::vector<std::vector<Value>>& rows) {
  std::int64_t bytes = 0;
  for (const auto& row : rows) {
    bytes += 9;  // the row's header
    for (const auto& value : row)
      bytes += 2 + (std::holds_alternative<std::string>(value)
                        ? static_cast<std::int64_t>(std::get<std::string>(value).size())
                        : 8);
  }
  return bytes;
}
}  // namespace

std::int64_t insert_rows(InsertStatement& statement, ExecContext& context) {
  ResolvedTable target = resolve_table(statement.table, context, true);
  Table& table = *target.table;
  const std::string table_name = full_name(*target.database, table);

  std::vector<std::size_t> positions;
  if (statement.columns.empty()) {
    for (std::size_t i = 0; i < table.columns.size(); ++i) positions.push_back(i);
  }
  for (const auto& column : statement.columns) {
    auto index = table.column_index(column);
    if (!index) fail(msg::invalid_column(column), ErrorScope::Batch);
    if (std::find(positions.begin(), positions.end(), *index) != positions.end())
      fail(
          make_message(264, 16,
                       "The column name '" + column +
                           "' is specified more than once in the SET clause or column list of an "
                           "INSERT. A column cannot be assigned more than one value in the same "
                           "clause. Modify the clause to make sure that a column is updated only "
                           "once. If this statement updates or inserts columns into a view, column "
                           "aliasing can conceal the change."),
          ErrorScope::Batch);
    positions.push_back(*index);
  }

  std::vector<std::vector<std::optional<Expr>>> rows = statement.rows;
  if (statement.default_values) rows.emplace_back();
  for (const auto& row : rows) {
    if (statement.default_values) break;
    if (row.size() == positions.size()) {
      for (const auto& value : row)
        if (value) reject_column_names(*value);
      continue;
    }
    if (statement.columns.empty())
      fail(
          make_message(213, 16,
                       "Column name or number of supplied values does not match table definition."),
          ErrorScope::Batch);
    bool more_columns = positions.size() > row.size();
    fail(make_message(
             more_columns ? 109 : 110, 15,
             std::string("There are ") + (more_columns ? "more" : "fewer") +
                 " columns in the INSERT statement than values specified in the VALUES clause. The "
                 "number of values in the VALUES clause must match the number of columns specified "
                 "in "
                 "the INSERT statement."),
         ErrorScope::Batch);
  }

  std::vector<std::vector<Value>> new_rows;
  Scope none;
  for (const auto& row : rows) {
    std::vector<Value> values;
    std::vector<bool> given(table.columns.size(), false);
    std::vector<Value> supplied(table.columns.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (!row[i]) continue;  // DEFAULT
      supplied[positions[i]] = evaluate(*row[i], none, context);
      given[positions[i]] = true;
    }
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      const TableColumn& column = table.columns[c];
      Value value = given[c] ? supplied[c] : column.default_value.value_or(Value{});
      values.push_back(stored_value(value, column, table_name, "INSERT"));
    }
    new_rows.push_back(std::move(values));
  }
  make_room_for_rows(context.server, *target.database, "dbo." + table.name,
                     approximate_bytes(new_rows));
  append_rows(context.server, *target.database, table, new_rows);
  return static_cast<std::int64_t>(new_rows.size());
}

std::int64_t update_rows(UpdateStatement& statement, ExecContext& context) {
  ResolvedTable target = resolve_table(statement.table, context, true);
  Table& table = *target.table;
  const std::string table_name = full_name(*target.database, table);
  Scope scope;
  scope.sources.push_back({table.name, "", &table, nullptr});
  bind_columns(statement.where, scope);
  std::vector<Row> rows = load_rows(context.server, *target.database, table);
  std::vector<std::size_t> columns;
  for (auto& [column, value] : statement.assignments) {
    auto index = table.column_index(column);
    if (!index) fail(msg::invalid_column(column), ErrorScope::Batch);
    columns.push_back(*index);
    if (value) bind_columns(*value, scope);
  }

  std::vector<std::pair<std::size_t, std::vector<Value>>> changes;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    scope.sources[0].row = &rows[r];
    if (statement.where && !holds(*statement.where, scope, context)) continue;
    std::vector<Value> row = rows[r];
    for (std::size_t a = 0; a < columns.size(); ++a) {
      const TableColumn& column = table.columns[columns[a]];
      const auto& value = statement.assignments[a].second;
      Value computed =
          value ? evaluate(*value, scope, context) : column.default_value.value_or(Value{});
      row[columns[a]] = stored_value(computed, column, table_name, "UPDATE");
    }
    changes.emplace_back(r, std::move(row));
  }
  for (auto& [index, row] : changes) rows[index] = std::move(row);
  if (!changes.empty()) replace_rows(context.server, *target.database, table, rows);
  return static_cast<std::int64_t>(changes.size());
}

std::int64_t delete_rows(DeleteStatement& statement, ExecContext& context) {
  ResolvedTable target = resolve_table(statement.table, context, true);
  Table& table = *target.table;
  Scope scope;
  scope.sources.push_back({table.name, "", &table, nullptr});
  bind_columns(statement.where, scope);
  std::vector<Row> rows = load_rows(context.server, *target.database, table);
  std::vector<bool> doomed(rows.size(), false);
  std::int64_t count = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    scope.sources[0].row = &rows[r];
    if (!statement.where || holds(*statement.where, scope, context)) {
      doomed[r] = true;
      ++count;
    }
  }
  std::vector<Row> kept;
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (!doomed[r]) kept.push_back(std::move(rows[r]));
  if (count > 0) replace_rows(context.server, *target.database, table, kept);
  return count;
}

}  // namespace standin::internal
