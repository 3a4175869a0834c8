// The passwords a statement sets, as a server may quote them back in its messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rt::odbc {

struct PasswordLiteral {
  std::string written;             // as it stands in the statement, between its quotes ("it''s")
  std::string value;               // the text it stands for ("it's")
  std::size_t begin = 0, end = 0;  // where `written` stands in the statement
};

// The password arguments of the statement: sp_addlogin's second (or @passwd), sp_password's
// first two (or @old, @new), and the literal after PASSWORD = or OLD_PASSWORD = (CREATE and
// ALTER LOGIN). Each may be a quoted literal ('...' or N'...') or a bare word.
std::vector<PasswordLiteral> password_literals(std::string_view statement);

// Whether a piece of the statement other than its password literals (a word, or what stands
// between quotes or brackets) starts with `text`: a login named like its password, say, or
// with it at its start. A server quoting that piece would show the same text.
bool another_piece_starts_with(std::string_view statement, std::string_view text);

}  // namespace rt::odbc
