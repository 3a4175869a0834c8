// Values joined into the installer's SQL text. An ordinary SQL Server identifier (such as
// the default "verava9") goes in as it stands, so the statements read as they always have;
// anything else is quoted so that the server reads it as that one name or string.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// True for a regular identifier: a letter or "_" first, then letters, digits, "_", "@",
// "$" or "#", and not a reserved word.
bool is_regular_identifier(std::string_view name);

// A name in identifier position: as it stands when regular, else in brackets with "]"
// doubled.
std::string sql_identifier(std::string_view name);

// Text placed between quotes that the statement already holds ('...' or N'...'): every
// "'" doubled.
std::string sql_quoted_content(std::string_view text);

// A procedure argument written without quotes: as it stands when regular, else an N'...'
// string literal.
std::string sql_name_argument(std::string_view name);

}  // namespace ui
