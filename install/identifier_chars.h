// The kinds of character SQL Server's rules for regular identifiers name, as the Unicode
// Standard 3.2 defines them: letters (Latin and those of other scripts, ideographs among
// them) and decimal digits (Basic Latin or of other scripts). A small table of our own
// (identifier_chars_table.inc, made by make_identifier_chars.py), so that the classification
// is the same on every platform the installer is built for, whatever Unicode the platform
// itself knows.
#pragma once

namespace install {

bool is_identifier_letter(char32_t c);
bool is_identifier_digit(char32_t c);

}  // namespace install
