// What RESTORE FILELISTONLY and RESTORE HEADERONLY answer: the result sets of the release the
// server plays, column for column, filled from the stand-in's backup sets.
#pragma once

#include "standin/engine/backup_file.h"
#include "standin/engine/query.h"

namespace standin::internal {

// One row per file of the set.
ResultSet file_list(const BackupSet& set, Release server);
// One row per set on the media, or only the row of the set at `position` (1 the first);
// `server_name` is this server's, as MachineName.
ResultSet header_list(const BackupMedia& media, const std::string& server_name, Release server,
                      std::optional<int> position = std::nullopt);

}  // namespace standin::internal
