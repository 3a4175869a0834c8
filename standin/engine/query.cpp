#include "standin/engine/query.h"

#include <algorithm>
#include <deque>

#include "standin/engine/evaluator.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/system_views.h"
#include "standin/engine/table_store.h"
#include "standin/engine/text_util.h"
#include "standin/engine/values.h"

namespace standin::internal {

namespace {

constexpr std::size_t kMaxCombinations = 10'000'000;

// Splits [server.][database.][schema.]object into its parts, checking the server.
struct NameParts {
  std::string database;
  std::string schema;
};

NameParts split(const ObjectName& name, ExecContext& context) {
  const auto& parts = name.parts;
  NameParts out;
  std::size_t n = parts.size();
  if (n == 4 && !parts[0].empty() && !iequals(parts[0], context.server.server_name))
    fail(msg::invalid_object(name.text()), ErrorScope::Batch);
  if (n >= 3) out.database = parts[n - 3];
  if (n >= 2) out.schema = parts[n - 2];
  return out;
}

bool same_rows(const std::vector<Value>& a, const std::vector<Value>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (is_null(a[i]) != is_null(b[i])) return false;
    if (!is_null(a[i]) && compare_values(a[i], b[i]) != 0) return false;
  }
  return true;
}

// Settles each result column's type from what the rows hold when the expression left it open.
void settle_columns(ResultSet& result, const std::vector<std::optional<Column>>& inferred,
                    const std::vector<std::string>& names) {
  for (std::size_t c = 0; c < inferred.size(); ++c) {
    Column column;
    bool all_numbers = true;
    bool all_bytes = !result.rows.empty();
    bool any_bytes = false;
    std::size_t longest = 1;
    bool any_null = false;
    for (const auto& row : result.rows) {
      const Value& value = row[c];
      if (is_null(value)) any_null = true;
      if (!std::holds_alternative<Bytes>(value) && !is_null(value)) all_bytes = false;
      if (std::holds_alternative<Bytes>(value)) any_bytes = true;
      if (!std::holds_alternative<std::int64_t>(value) && !is_null(value)) all_numbers = false;
      if (const auto* text = std::get_if<std::string>(&value))
        longest = std::max(longest, utf16_length(*text));
    }
    if (inferred[c]) {
      column = *inferred[c];
      if (column.type == Column::Type::Int && !all_numbers) column.type = Column::Type::NVarChar;
      if (column.type == Column::Type::VarBinary && !all_bytes && !result.rows.empty())
        column.type = Column::Type::NVarChar;
    } else if (all_bytes && any_bytes) {
      column.type = Column::Type::VarBinary;
      column.max_chars = 8000;
      column.nullable = true;
    } else {
      column.type =
          all_numbers && !result.rows.empty() ? Column::Type::Int : Column::Type::NVarChar;
      column.nullable = true;
      column.max_chars = 1;
    }
    if (column.type == Column::Type::NVarChar) {
      column.max_chars = static_cast<int>(
          std::min<std::size_t>(4000, std::max<std::size_t>(longest, column.max_chars)));
      for (auto& row : result.rows) {
        if (!is_null(row[c]) && !std::holds_alternative<std::string>(row[c]))
          row[c] = value_text(row[c]);
        // Result columns are at most nvarchar(4000); longer (MAX) values are cut to fit.
        if (auto* text = std::get_if<std::string>(&row[c]); text && utf16_length(*text) > 4000) {
          std::size_t keep = 4000;
          while (utf16_length(utf8_prefix(*text, keep)) > 4000) --keep;
          *text = utf8_prefix(*text, keep);
        }
      }
    }
    if (any_null) column.nullable = true;
    column.name = names[c];
    result.columns.push_back(std::move(column));
  }
}

}  // namespace

Database& database_of(const ObjectName& name, ExecContext& context) {
  NameParts parts = split(name, context);
  std::string database = parts.database.empty() ? context.session.database : parts.database;
  if (!name.object().empty() && name.object()[0] == '#') database = "tempdb";
  Database* found = context.server.catalog.find_database(database);
  if (found == nullptr) fail(msg::invalid_object(name.text()), ErrorScope::Batch);
  if (found->restoring) fail(msg::database_restoring(found->name), ErrorScope::Batch);
  return *found;
}

ResolvedTable resolve_table(const ObjectName& name, ExecContext& context, bool for_writing) {
  NameParts parts = split(name, context);
  Database& database = database_of(name, context);
  ResolvedTable resolved;
  resolved.database = &database;
  if (auto view = system_view(parts.schema, name.object(), database, context)) {
    if (for_writing)
      fail(make_message(259, 16, "Ad hoc updates to system catalogs are not allowed."));
    resolved.view = std::move(view);
    return resolved;
  }
  if (!parts.schema.empty() && !iequals(parts.schema, "dbo"))
    fail(msg::invalid_object(name.text()), ErrorScope::Batch);
  resolved.table = database.find_table(name.object());
  if (resolved.table == nullptr) fail(msg::invalid_object(name.text()), ErrorScope::Batch);
  if (!for_writing) {
    Table copy;
    copy.name = resolved.table->name;
    copy.object_id = resolved.table->object_id;
    copy.columns = resolved.table->columns;
    copy.rows = load_rows(context.server, database, *resolved.table);
    resolved.view = std::move(copy);
  }
  return resolved;
}

ResultSet run_select(SelectStatement& select, ExecContext& context) {
  // Sources
  std::deque<ResolvedTable> resolved;
  Scope scope;
  for (const auto& source : select.from) {
    resolved.push_back(resolve_table(source.name, context, false));
    std::string exposed = source.alias.empty() ? source.name.object() : source.alias;
    for (const auto& other : scope.sources) {
      if (iequals(other.alias.empty() ? other.name : other.alias, exposed))
        fail(make_message(1013, 16,
                          "The objects \"" + other.name + "\" and \"" + source.name.object() +
                              "\" in the FROM clause have the same exposed names. Use correlation "
                              "names to distinguish them."),
             ErrorScope::Batch);
    }
    scope.sources.push_back({source.name.object(), source.alias, &resolved.back().get(), nullptr});
  }

  // Names
  bind_columns(select.where, scope);
  bool aggregated = false;
  for (auto& item : select.items) {
    if (item.star) {
      if (scope.sources.empty())
        fail(make_message(263, 16, "Must specify table to select from."), ErrorScope::Batch);
      if (!item.star_qualifier.empty()) {
        bool found =
            std::any_of(scope.sources.begin(), scope.sources.end(), [&](const Source& source) {
              return iequals(source.alias.empty() ? source.name : source.alias,
                             item.star_qualifier);
            });
        if (!found) fail(msg::unbound_identifier(item.star_qualifier), ErrorScope::Batch);
      }
      continue;
    }
    bind_columns(item.expr, scope);
    aggregated = aggregated || contains_aggregate(item.expr);
  }
  // Result columns
  std::vector<std::optional<Column>> inferred;
  std::vector<std::string> names;
  struct Projection {
    const Expr* expr = nullptr;
    int source = -1;
    int column = -1;
    const std::string* alias = nullptr;
  };
  std::vector<Projection> projections;
  for (const auto& item : select.items) {
    if (!item.star) {
      projections.push_back({&item.expr, -1, -1, item.alias.empty() ? nullptr : &item.alias});
      inferred.push_back(infer_column(item.expr, scope, context));
      std::string name = item.alias;
      if (name.empty() && item.expr.kind == Expr::Kind::Column) name = item.expr.parts.back();
      names.push_back(name);
      continue;
    }
    for (std::size_t s = 0; s < scope.sources.size(); ++s) {
      const Source& source = scope.sources[s];
      if (!item.star_qualifier.empty() &&
          !iequals(source.alias.empty() ? source.name : source.alias, item.star_qualifier))
        continue;
      for (std::size_t c = 0; c < source.table->columns.size(); ++c) {
        projections.push_back({nullptr, static_cast<int>(s), static_cast<int>(c), nullptr});
        inferred.push_back(column_of(source.table->columns[c]));
        names.push_back(source.table->columns[c].name);
      }
    }
  }

  // ORDER BY may name a result column by alias or position.
  std::vector<int> order_positions;
  for (auto& order : select.order_by) {
    int position = -1;
    if (order.expr.kind == Expr::Kind::Literal &&
        std::holds_alternative<std::int64_t>(order.expr.value)) {
      auto number = std::get<std::int64_t>(order.expr.value);
      if (number < 1 || number > static_cast<std::int64_t>(projections.size()))
        fail(make_message(108, 15,
                          "The ORDER BY position number " + std::to_string(number) +
                              " is out of range of the number of items in the select list."),
             ErrorScope::Batch);
      position = static_cast<int>(number - 1);
    } else if (order.expr.kind == Expr::Kind::Column && order.expr.parts.size() == 1) {
      for (std::size_t i = 0; i < projections.size(); ++i)
        if (projections[i].alias != nullptr && iequals(*projections[i].alias, order.expr.parts[0]))
          position = static_cast<int>(i);
    }
    if (position < 0) bind_columns(order.expr, scope);
    order_positions.push_back(position);
  }

  // Row combinations that pass WHERE
  std::vector<RowSet> passing;
  std::size_t combinations = 1;
  for (const auto& source : scope.sources) {
    combinations *= std::max<std::size_t>(source.table->rows.size(), 1);
    if (combinations > kMaxCombinations)
      fail(msg::server_problem("The stand-in does not join tables this large."));
  }
  std::vector<std::size_t> cursor(scope.sources.size(), 0);
  bool any = std::all_of(scope.sources.begin(), scope.sources.end(),
                         [](const Source& source) { return !source.table->rows.empty(); });
  while (any) {
    RowSet rows;
    for (std::size_t i = 0; i < scope.sources.size(); ++i) {
      scope.sources[i].row = &scope.sources[i].table->rows[cursor[i]];
      rows.push_back(scope.sources[i].row);
    }
    if (!select.where || holds(*select.where, scope, context)) passing.push_back(rows);
    std::size_t i = scope.sources.size();
    while (i > 0) {
      --i;
      if (++cursor[i] < scope.sources[i].table->rows.size()) break;
      cursor[i] = 0;
      if (i == 0) any = false;
    }
    if (scope.sources.empty()) any = false;
  }
  for (auto& source : scope.sources) source.row = nullptr;

  ResultSet result;
  if (aggregated) {
    std::vector<Value> row;
    for (const auto& projection : projections) {
      if (projection.expr == nullptr)
        fail(msg::not_in_aggregate(names[row.size()]), ErrorScope::Batch);
      row.push_back(evaluate_aggregate(*projection.expr, scope, passing, context));
    }
    result.rows.push_back(std::move(row));
  } else {
    struct Ordered {
      std::vector<Value> row;
      std::vector<Value> keys;
    };
    std::vector<Ordered> ordered;
    for (const auto& rows : passing) {
      for (std::size_t i = 0; i < scope.sources.size(); ++i) scope.sources[i].row = rows[i];
      Ordered entry;
      for (const auto& projection : projections) {
        if (projection.expr != nullptr) {
          entry.row.push_back(evaluate(*projection.expr, scope, context));
        } else {
          entry.row.push_back((*rows[static_cast<std::size_t>(
              projection.source)])[static_cast<std::size_t>(projection.column)]);
        }
      }
      for (std::size_t k = 0; k < select.order_by.size(); ++k) {
        entry.keys.push_back(order_positions[k] >= 0
                                 ? entry.row[static_cast<std::size_t>(order_positions[k])]
                                 : evaluate(select.order_by[k].expr, scope, context));
      }
      ordered.push_back(std::move(entry));
    }
    for (auto& source : scope.sources) source.row = nullptr;
    if (!select.order_by.empty()) {
      std::stable_sort(ordered.begin(), ordered.end(), [&](const Ordered& a, const Ordered& b) {
        for (std::size_t k = 0; k < a.keys.size(); ++k) {
          bool descending = select.order_by[k].descending;
          if (value_less(a.keys[k], b.keys[k])) return !descending;
          if (value_less(b.keys[k], a.keys[k])) return descending;
        }
        return false;
      });
    }
    for (auto& entry : ordered) {
      if (select.distinct &&
          std::any_of(result.rows.begin(), result.rows.end(),
                      [&](const auto& row) { return same_rows(row, entry.row); }))
        continue;
      result.rows.push_back(std::move(entry.row));
    }
  }
  if (select.top) {
    std::int64_t top = value_integer(evaluate(*select.top, scope, context));
    if (top < 0)
      fail(make_message(1060, 16, "The number of rows in the TOP clause must be an integer."));
    if (static_cast<std::size_t>(top) < result.rows.size())
      result.rows.resize(static_cast<std::size_t>(top));
  }
  settle_columns(result, inferred, names);
  return result;
}

bool select_has_rows(SelectStatement& select, ExecContext& context) {
  return !run_select(select, context).rows.empty();
}

}  // namespace standin::internal
