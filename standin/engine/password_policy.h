// Windows' password policy as SQL Server applies it to a SQL Server login with CHECK_POLICY ON
// (CREATE LOGIN, ALTER LOGIN ... WITH PASSWORD, sp_addlogin, sp_password).
#pragma once

#include <optional>
#include <string_view>

#include "standin/engine/engine.h"

namespace standin::internal {

class ServerState;

// Why the policy refuses `password` for `login` (15116 too short, 15118 not complex enough);
// nothing when it passes.
std::optional<Message> password_policy_refusal(std::string_view password, std::string_view login,
                                               Release release);

// Fails the statement when the server plays a machine with the policy and it refuses the
// password. The caller decides whether the login has CHECK_POLICY on.
void enforce_password_policy(const ServerState& server, std::string_view login,
                             std::string_view password);

}  // namespace standin::internal
