// CREATE LOGIN, ALTER LOGIN, DROP LOGIN and ALTER SERVER ROLE, with SQL Server's permissions
// and messages. The caller holds the server's mutex.
#pragma once

#include "standin/engine/ast.h"
#include "standin/engine/server_state.h"

namespace standin::internal {

void run_login_statement(const LoginStatement& statement, ExecContext& context);
void run_server_role_statement(const ServerRoleStatement& statement, ExecContext& context);

}  // namespace standin::internal
