// Turns a T-SQL batch into statements. The whole batch is parsed before any of it runs, as
// SQL Server compiles a batch first: a syntax error anywhere means nothing runs.
#pragma once

#include <string_view>
#include <vector>

#include "standin/engine/ast.h"

namespace standin::internal {

// `quoted_identifier` is the connection's setting when the batch arrives. A SET
// QUOTED_IDENTIFIER in the batch changes how "double-quoted" text reads in the statements
// after it, since SQL Server applies that setting when it parses. Throws StatementFailure
// (102, 156, 105, 195 ...) with batch scope.
std::vector<Statement> parse_batch(std::string_view sql, bool quoted_identifier);

}  // namespace standin::internal
