// Values joined into the installer's SQL text. An ordinary SQL Server identifier (such as
// the default "verava9") goes in as it stands, so the statements read as they always have;
// anything else is quoted so that the server reads it as that one name or string.
#pragma once

#include <string>
#include <string_view>

namespace install {

// True for a regular identifier: a letter or "_" first, then letters, decimal digits, "_",
// "@", "$" or "#", at most 128 characters, and not a reserved word. Letters and digits are
// those of Unicode 3.2 (identifier_chars.h), Chinese ideographs among them; blanks (the
// ideographic space too), punctuation (full-width as well), combining marks and anything
// else are not, nor is anything whose kind is in doubt.
bool is_regular_identifier(std::string_view name);

// A name in identifier position: as it stands when regular, else in brackets with "]"
// doubled.
std::string sql_identifier(std::string_view name);
// A name in brackets with "]" doubled, whatever it holds.
std::string sql_bracketed(std::string_view name);

// CREATE LOGIN of a SQL Server login with its password, outside the password policy: a
// domain's policy would refuse the application's fixed password.
std::string sql_create_login(std::string_view name, std::string_view password);

// Text placed between quotes that the statement already holds ('...' or N'...'): every
// "'" doubled.
std::string sql_quoted_content(std::string_view text);

// A procedure argument written without quotes: as it stands when regular, else an N'...'
// string literal.
std::string sql_name_argument(std::string_view name);

}  // namespace install
