// The system procedures for logins (sp_addlogin, sp_droplogin, sp_addsrvrolemember,
// sp_dropsrvrolemember, sp_defaultdb, sp_password), sp_changedbowner, sp_who, xp_fileexist,
// xp_fixeddrives and the registry's xp_instance_regread and xp_instance_regwrite. The caller holds
// the server mutex. Errors carry the procedure's name, as SQL Server's do.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "standin/engine/query.h"
#include "standin/engine/server_state.h"

namespace standin::internal {

struct ProcedureArgumentValue {
  std::string name;            // lower case with "@", or empty when by position
  std::optional<Value> value;  // nullopt: DEFAULT
  bool output = false;         // passed as OUTPUT
};

// The procedure's canonical name ("sp_addlogin") when `name` is one of these.
std::optional<std::string> system_procedure_named(std::string_view name);

// Runs it; returns the rows it answers with, if any, and adds the values of its OUTPUT
// parameters to `outputs`. Throws StatementFailure.
std::optional<ResultSet> run_system_procedure(const std::string& procedure,
                                              const std::vector<ProcedureArgumentValue>& arguments,
                                              ExecContext& context,
                                              std::vector<RpcParameter>& outputs);

// The argument that a procedure's OUTPUT parameter `parameter` ("@file_exists") was bound to:
// by name, or for a system procedure by position.
std::optional<std::size_t> argument_for_output(
    const std::string& procedure, const std::string& parameter,
    const std::vector<ProcedureArgumentValue>& arguments);

// Binds arguments to a procedure's parameters by position and by name (8144, 8145).
std::vector<std::optional<Value>> bind_procedure_arguments(
    const std::string& procedure, const std::vector<std::string>& parameters,
    const std::vector<ProcedureArgumentValue>& arguments);

}  // namespace standin::internal
