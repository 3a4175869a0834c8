// BACKUP DATABASE and RESTORE (DATABASE, FILELISTONLY, HEADERONLY, VERIFYONLY) to and from
// the stand-in's own backup files.
#pragma once

#include <optional>
#include <vector>

#include "standin/engine/ast.h"
#include "standin/engine/query.h"
#include "standin/engine/server_state.h"

namespace standin::internal {

// Takes the server mutex itself, since a backup streams the rows and reports its progress
// (STATS) to `out` as it goes, with the mutex released (backup_database.cpp).
void backup_database(const BackupStatement& statement, ExecContext& context, Output& out);

// Takes the server mutex itself, since a restore streams the rows and reports its progress
// (STATS) to `out` as it goes, with the mutex released. The listing forms return their result
// set (restore_database.cpp).
std::optional<ResultSet> restore(const RestoreStatement& statement, ExecContext& context,
                                 Output& out);

// Progress of a restore that never finishes (the drop fault): the statement's STATS steps up
// to `last_percent`, each flushed.
void report_restore_progress(const RestoreStatement& statement, int last_percent, Output& out);

}  // namespace standin::internal
