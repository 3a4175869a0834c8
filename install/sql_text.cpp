/*
 * Decides whether a name can go into Transact-SQL unquoted as a regular identifier, and quotes it
 * otherwise. In identifier position it goes in brackets; as a procedure argument it goes in
 * N'...'; either way the closing delimiter is doubled. is_regular_identifier converts the UTF-8
 * name to UTF-16 to measure its length as the server does, then to code points to classify each
 * character, and tests reserved words last.
 */
#include "install/sql_text.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "install/identifier_chars.h"
#include "runtime/utf16.h"

namespace install {

namespace {

// Transact-SQL reserved keywords: as identifiers they must be delimited.
// clang-format off
constexpr std::string_view kReserved[] = {
    "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "AUTHORIZATION", "BACKUP", "BEGIN",
    "BETWEEN", "BREAK", "BROWSE", "BULK", "BY", "CASCADE", "CASE", "CHECK", "CHECKPOINT",
    "CLOSE", "CLUSTERED", "COALESCE", "COLLATE", "COLUMN", "COMMIT", "COMPUTE", "CONSTRAINT",
    "CONTAINS", "CONTAINSTABLE", "CONTINUE", "CONVERT", "CREATE", "CROSS", "CURRENT",
    "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATABASE",
    "DBCC", "DEALLOCATE", "DECLARE", "DEFAULT", "DELETE", "DENY", "DESC", "DISK", "DISTINCT",
    "DISTRIBUTED", "DOUBLE", "DROP", "DUMP", "ELSE", "END", "ERRLVL", "ESCAPE", "EXCEPT",
    "EXEC", "EXECUTE", "EXISTS", "EXIT", "EXTERNAL", "FETCH", "FILE", "FILLFACTOR", "FOR",
    "FOREIGN", "FREETEXT", "FREETEXTTABLE", "FROM", "FULL", "FUNCTION", "GOTO", "GRANT",
    "GROUP", "HAVING", "HOLDLOCK", "IDENTITY", "IDENTITY_INSERT", "IDENTITYCOL", "IF", "IN",
    "INDEX", "INNER", "INSERT", "INTERSECT", "INTO", "IS", "JOIN", "KEY", "KILL", "LEFT",
    "LIKE", "LINENO", "LOAD", "MERGE", "NATIONAL", "NOCHECK", "NONCLUSTERED", "NOT", "NULL",
    "NULLIF", "OF", "OFF", "OFFSETS", "ON", "OPEN", "OPENDATASOURCE", "OPENQUERY", "OPENROWSET",
    "OPENXML", "OPTION", "OR", "ORDER", "OUTER", "OVER", "PERCENT", "PIVOT", "PLAN", "PRECISION",
    "PRIMARY", "PRINT", "PROC", "PROCEDURE", "PUBLIC", "RAISERROR", "READ", "READTEXT",
    "RECONFIGURE", "REFERENCES", "REPLICATION", "RESTORE", "RESTRICT", "RETURN", "REVERT",
    "REVOKE", "RIGHT", "ROLLBACK", "ROWCOUNT", "ROWGUIDCOL", "RULE", "SAVE", "SCHEMA",
    "SECURITYAUDIT", "SELECT", "SEMANTICKEYPHRASETABLE", "SEMANTICSIMILARITYDETAILSTABLE",
    "SEMANTICSIMILARITYTABLE", "SESSION_USER", "SET", "SETUSER", "SHUTDOWN", "SOME",
    "STATISTICS", "SYSTEM_USER", "TABLE", "TABLESAMPLE", "TEXTSIZE", "THEN", "TO", "TOP", "TRAN",
    "TRANSACTION", "TRIGGER", "TRUNCATE", "TRY_CONVERT", "TSEQUAL", "UNION", "UNIQUE", "UNPIVOT",
    "UPDATE", "UPDATETEXT", "USE", "USER", "VALUES", "VARYING", "VIEW", "WAITFOR", "WHEN",
    "WHERE", "WHILE", "WITH", "WITHIN", "WRITETEXT"};
// clang-format on

bool is_reserved(std::string_view name) {
  // The table holds uppercase words, so an uppercased copy is compared: "select" and "Select" both
  // match.
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return std::find(std::begin(kReserved), std::end(kReserved), upper) != std::end(kReserved);
}

// The name's characters, from its UTF-16 form (the server's); a broken UTF-8 sequence or a
// lone surrogate comes out as U+FFFD, which is neither letter nor digit.
std::u32string characters(std::u16string_view utf16) {
  std::u32string out;
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      // Joins a high and low surrogate into one code point. For example, D83D DE00 gives 0x10000 +
      // (0x3D << 10) + 0x200 = 0x1F600, and i skips the low unit.
      out += static_cast<char32_t>(0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

bool is_regular_identifier(std::string_view name) {
  const std::u16string utf16 = rt::utf8_to_utf16(name);
  // Length is counted in UTF-16 units, so 100 characters outside the BMP make 200 units and are
  // refused. Refusing empty input also guarantees chars.front() below has an element.
  if (utf16.empty() || utf16.size() > 128) return false;  // sysname: 128 UTF-16 units
  const std::u32string chars = characters(utf16);
  // Only a letter or "_" may lead, so names such as "#t" or "@x" are never regular and get
  // bracketed or quoted.
  if (!is_identifier_letter(chars.front()) && chars.front() != U'_') return false;
  for (char32_t c : std::u32string_view(chars).substr(1)) {
    if (!is_identifier_letter(c) && !is_identifier_digit(c) && c != U'_' && c != U'@' &&
        c != U'$' && c != U'#')
      return false;
  }
  // Checked on the UTF-8 name after the character tests.
  return !is_reserved(name);
}

std::string sql_identifier(std::string_view name) {
  // "verava9" goes in unchanged; "my db" becomes "[my db]".
  if (is_regular_identifier(name)) return std::string(name);
  return sql_bracketed(name);
}

std::string sql_bracketed(std::string_view name) {
  std::string quoted = "[";
  for (char c : name) {
    quoted += c;
    // A "]" inside would end the name early, so it is doubled: "a]b" becomes "[a]]b]".
    if (c == ']') quoted += ']';
  }
  quoted += ']';
  return quoted;
}

std::string sql_quoted_content(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    // "O'Neil" becomes "O''Neil"; the caller supplies the surrounding quotes.
    if (c == '\'') out += '\'';
  }
  return out;
}

std::string sql_name_argument(std::string_view name) {
  if (is_regular_identifier(name)) return std::string(name);
  // "my db" becomes N'my db'.
  return "N'" + sql_quoted_content(name) + "'";
}

std::string sql_create_login(std::string_view name, std::string_view password) {
  // The login name is always bracketed, even when regular.
  return "CREATE LOGIN " + sql_bracketed(name) + " WITH PASSWORD = N'" +
         sql_quoted_content(password) + "', CHECK_POLICY = OFF";
}

}  // namespace install
