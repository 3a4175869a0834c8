// BACKUP DATABASE and RESTORE (DATABASE, FILELISTONLY, HEADERONLY, VERIFYONLY) to and from
// the stand-in's own backup files.
#pragma once

#include <functional>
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
// set (restore_database.cpp). A RESTORE DATABASE calls `hold` (when given) once it has begun,
// before the rows; when the client goes away from then on (`hold` or the progress throws
// DropConnection, or out.client_gone()), the database is left in the middle of a restore and
// DropConnection goes on to the caller.
std::optional<ResultSet> restore(const RestoreStatement& statement, ExecContext& context,
                                 Output& out, const std::function<void()>& hold = {});

}  // namespace standin::internal
