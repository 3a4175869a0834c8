// The catalog views a client may read: master.dbo.sysdatabases and sysprocesses, syslogins,
// sysobjects, sysfiles, and sys.databases, sys.server_principals, sys.sql_logins, sys.tables,
// sys.objects, sys.master_files, sys.database_files, made up from the server's state.
#pragma once

#include <optional>
#include <string_view>

#include "standin/engine/catalog.h"
#include "standin/engine/server_state.h"

namespace standin::internal {

// `schema` is "", "dbo" or "sys"; `database` is the database the name points into (for the
// per-database views). nullopt when no such view exists.
std::optional<Table> system_view(std::string_view schema, std::string_view view,
                                 const Database& database, const ExecContext& context);

}  // namespace standin::internal
