// The names an installation gives the server, checked before anything is sent, so that a name
// the server would refuse stops the installation before the old database or a login is
// touched: the database's (also the base of its files' names) and the application login's.
// The administrator's login only for its length, since an empty one means Windows
// authentication and "DOMAIN\name" is a Windows login. A name that is no regular identifier is
// not refused for that: the statements delimit it (sql_text.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "install/entries.h"

namespace install {

enum class NamedEntry { database, application_login, administrator_login };

enum class NameFault {
  empty,
  too_long,            // more than `longest` characters
  blank_at_an_end,     // SQL Server drops trailing blanks when it compares names
  control_character,   // a line break, a tab or another control character
  not_in_a_file_name,  // \ / : * ? " < > |, which the database's file names cannot hold
  backslash,           // a SQL Server login cannot hold one
  reserved,            // a system database's name, or a login or role the server has
};

struct NameProblem {
  NamedEntry entry;
  NameFault fault;
  std::string name;
  std::size_t longest = 0;  // for too_long: the most characters (UTF-16 units) allowed
};

// The first name of the entries that the server would not take, if any.
std::optional<NameProblem> name_problem(const Entries& entries);

// The "警告" box's text: which name, what is wrong, where to change it, that nothing changed.
std::string name_problem_text(const NameProblem& problem);

}  // namespace install
