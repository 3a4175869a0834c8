// CREATE TABLE, DROP TABLE, INSERT, UPDATE and DELETE. The caller holds the server mutex.
// Each changes everything it touches or nothing: a new table or a dropped one saves the
// catalog; rows go to the table's file (INSERT appends, UPDATE and DELETE rewrite it).
#pragma once

#include <cstdint>

#include "standin/engine/ast.h"
#include "standin/engine/server_state.h"

namespace standin::internal {

void create_table(CreateTableStatement& statement, ExecContext& context);
void drop_tables(DropTableStatement& statement, ExecContext& context);
std::int64_t insert_rows(InsertStatement& statement, ExecContext& context);  // rows inserted
std::int64_t update_rows(UpdateStatement& statement, ExecContext& context);  // rows changed
std::int64_t delete_rows(DeleteStatement& statement, ExecContext& context);  // rows deleted

}  // namespace standin::internal
