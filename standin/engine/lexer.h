// Splits T-SQL text into tokens: words (regular identifiers and keywords, see
// identifier_chars.h), [bracketed] and "double-quoted" names, '...' and N'...' strings (quotes
// doubled inside), numbers, 0x binary constants, @variables, @@globals and symbols, with -- and
// (nested) /* */ comments skipped. Whether "double-quoted" text is a name or a string
// depends on QUOTED_IDENTIFIER, which the parser knows; the lexer only marks it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace standin::internal {

struct Token {
  enum class Kind {
    End,
    Word,          // identifier or keyword; `text` as written
    Bracketed,     // [name]; `text` without brackets, "]]" undone
    DoubleQuoted,  // "text"; `text` without quotes, "\"\"" undone
    String,        // 'text'
    NString,       // N'text'
    Number,        // digits, maybe with a decimal point
    Binary,        // 0x0102...; `text` holds the bytes
    Variable,      // @name; `text` includes the "@"
    Global,        // @@name; `text` includes the "@@"
    Symbol,        // ( ) , . ; = < > <= >= <> != + - * / % and the like
  };
  Kind kind = Kind::End;
  std::string text;
  std::size_t begin = 0;  // byte offsets in the source
  std::size_t end = 0;
};

// Throws StatementFailure (105 unclosed quotation mark, 113 missing end comment mark).
std::vector<Token> tokenize(std::string_view sql);

bool is_reserved_word(std::string_view word);

}  // namespace standin::internal
