#include "standin/engine/lexer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>

#include "standin/engine/identifier_chars.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/text_util.h"

namespace standin::internal {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// U+3000 (ideographic space) separates tokens as a blank does, as it has since SQL Server 2012.
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

class Lexer {
 public:
  explicit Lexer(std::string_view sql) : sql_(sql) {}

  std::vector<Token> run() {
    std::vector<Token> tokens;
    while (true) {
      skip_blanks_and_comments();
      if (pos_ >= sql_.size()) break;
      tokens.push_back(next());
    }
    Token end;
    end.begin = end.end = sql_.size();
    tokens.push_back(end);
    return tokens;
  }

 private:
  Message at_line(Message message, std::size_t offset) const {
    message.line = line_of(sql_, offset);
    return message;
  }

  char at(std::size_t i) const { return i < sql_.size() ? sql_[i] : '\0'; }

  void skip_blanks_and_comments() {
    while (pos_ < sql_.size()) {
      char c = sql_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (sql_.substr(pos_, kIdeographicSpace.size()) == kIdeographicSpace) {
        pos_ += kIdeographicSpace.size();
      } else if (c == '-' && at(pos_ + 1) == '-') {
        while (pos_ < sql_.size() && sql_[pos_] != '\n') ++pos_;
      } else if (c == '/' && at(pos_ + 1) == '*') {
        skip_block_comment();
      } else {
        break;
      }
    }
  }

  void skip_block_comment() {
    int depth = 0;
    while (pos_ < sql_.size()) {
      if (sql_[pos_] == '/' && at(pos_ + 1) == '*') {
        ++depth;
        pos_ += 2;
      } else if (sql_[pos_] == '*' && at(pos_ + 1) == '/') {
        --depth;
        pos_ += 2;
        if (depth == 0) return;
      } else {
        ++pos_;
      }
    }
    fail(at_line(msg::missing_end_comment(), pos_), ErrorScope::Batch);
  }

  // Reads up to the closing `quote`; a doubled quote stands for one.
  std::string quoted(char quote) {
    std::size_t start = pos_;
    std::string value;
    while (pos_ < sql_.size()) {
      if (sql_[pos_] == quote) {
        if (at(pos_ + 1) == quote) {
          value.push_back(quote);
          pos_ += 2;
          continue;
        }
        ++pos_;
        return value;
      }
      value.push_back(sql_[pos_++]);
    }
    fail(at_line(msg::unclosed_quote(sql_.substr(start)), start), ErrorScope::Batch);
  }

  Token next() {
    Token token;
    token.begin = pos_;
    auto c = static_cast<unsigned char>(sql_[pos_]);
    if ((c == 'N' || c == 'n') && at(pos_ + 1) == '\'') {
      pos_ += 2;
      token.kind = Token::Kind::NString;
      token.text = quoted('\'');
    } else if (c == '\'') {
      ++pos_;
      token.kind = Token::Kind::String;
      token.text = quoted('\'');
    } else if (c == '[') {
      ++pos_;
      token.kind = Token::Kind::Bracketed;
      token.text = quoted(']');
    } else if (c == '"') {
      ++pos_;
      token.kind = Token::Kind::DoubleQuoted;
      token.text = quoted('"');
    } else if (c == '@') {
      bool global = at(pos_ + 1) == '@';
      std::size_t start = pos_;
      pos_ += global ? 2 : 1;
      skip_identifier_part();
      token.kind = global ? Token::Kind::Global : Token::Kind::Variable;
      token.text = std::string(sql_.substr(start, pos_ - start));
    } else if (c == '0' && (at(pos_ + 1) == 'x' || at(pos_ + 1) == 'X')) {
      pos_ += 2;
      token.kind = Token::Kind::Binary;
      token.text = binary_constant();
    } else if (is_digit(static_cast<char>(c)) || (c == '.' && is_digit(at(pos_ + 1)))) {
      std::size_t start = pos_;
      while (is_digit(at(pos_))) ++pos_;
      if (at(pos_) == '.') {
        ++pos_;
        while (is_digit(at(pos_))) ++pos_;
      }
      token.kind = Token::Kind::Number;
      token.text = std::string(sql_.substr(start, pos_ - start));
    } else if (std::size_t length = 0; is_identifier_start(decode_utf8(sql_, pos_, length))) {
      std::size_t start = pos_;
      skip_identifier_part();
      token.kind = Token::Kind::Word;
      token.text = std::string(sql_.substr(start, pos_ - start));
    } else if (c >= 0x80) {
      // Any other character beyond ASCII (full-width punctuation, a combining mark ...) stands
      // alone, and no statement takes it.
      decode_utf8(sql_, pos_, length);
      token.kind = Token::Kind::Symbol;
      token.text = std::string(sql_.substr(pos_, length));
      pos_ += length;
    } else {
      static constexpr std::array<std::string_view, 7> pairs = {
          "<>", "!=", "<=", ">=", "!<", "!>", "::"};
      token.kind = Token::Kind::Symbol;
      std::string_view two = sql_.substr(pos_, 2);
      bool paired = std::find(pairs.begin(), pairs.end(), two) != pairs.end();
      token.text = std::string(sql_.substr(pos_, paired ? 2 : 1));
      pos_ += paired ? 2 : 1;
    }
    token.end = pos_;
    if (token.kind == Token::Kind::Word || token.kind == Token::Kind::Bracketed)
      check_identifier_length(token);
    return token;
  }

  // Moves past the characters a regular identifier may go on with.
  void skip_identifier_part() {
    while (pos_ < sql_.size()) {
      std::size_t length = 0;
      if (!is_identifier_part(decode_utf8(sql_, pos_, length))) break;
      pos_ += length;
    }
  }

  // The hexadecimal digits after "0x", as bytes; an odd count has a leading 0 assumed.
  std::string binary_constant() {
    std::string digits;
    while (std::isxdigit(static_cast<unsigned char>(at(pos_)))) digits.push_back(sql_[pos_++]);
    if (digits.size() % 2 != 0) digits.insert(digits.begin(), '0');
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2)
      bytes.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
  }

  // Names are at most 128 characters long; the message quotes the first 128.
  void check_identifier_length(const Token& token) const {
    std::size_t characters = 0, cut = token.text.size();
    for (std::size_t i = 0; i < token.text.size(); ++i) {
      if ((static_cast<unsigned char>(token.text[i]) & 0xC0) == 0x80) continue;
      if (++characters == 129) cut = i;
    }
    if (characters > 128)
      fail(at_line(msg::identifier_too_long(std::string_view(token.text).substr(0, cut)),
                   token.begin),
           ErrorScope::Batch);
  }

  std::string_view sql_;
  std::size_t pos_ = 0;
};

}  // namespace

std::vector<Token> tokenize(std::string_view sql) { return Lexer(sql).run(); }

bool is_reserved_word(std::string_view word) {
  static constexpr std::string_view words[] = {
      "ADD",      "ALL",          "ALTER",        "AND",         "AS",         "ASC",
      "BACKUP",   "BEGIN",        "BETWEEN",      "BY",          "CASE",       "CHECK",
      "CLOSE",    "COLLATE",      "COLUMN",       "COMMIT",      "CONSTRAINT", "CONVERT",
      "CREATE",   "CROSS",        "CURRENT_USER", "CURSOR",      "DATABASE",   "DEALLOCATE",
      "DECLARE",  "DEFAULT",      "DELETE",       "DENY",        "DESC",       "DISK",
      "DISTINCT", "DROP",         "DUMP",         "ELSE",        "END",        "EXEC",
      "EXECUTE",  "EXISTS",       "FETCH",        "FILE",        "FOR",        "FOREIGN",
      "FROM",     "FULL",         "FUNCTION",     "GOTO",        "GRANT",      "GROUP",
      "HAVING",   "IDENTITY",     "IF",           "IN",          "INDEX",      "INNER",
      "INSERT",   "INTO",         "IS",           "JOIN",        "KEY",        "KILL",
      "LEFT",     "LIKE",         "LOAD",         "NOT",         "NULL",       "OF",
      "OFF",      "ON",           "OPEN",         "OPTION",      "OR",         "ORDER",
      "OUTER",    "PRIMARY",      "PRINT",        "PROC",        "PROCEDURE",  "REFERENCES",
      "RESTORE",  "RETURN",       "REVOKE",       "RIGHT",       "ROLLBACK",   "SAVE",
      "SELECT",   "SESSION_USER", "SET",          "SYSTEM_USER", "TABLE",      "THEN",
      "TO",       "TOP",          "TRAN",         "TRANSACTION", "TRUNCATE",   "UNION",
      "UNIQUE",   "UPDATE",       "USE",          "USER",        "VALUES",     "VIEW",
      "WHEN",     "WHERE",        "WHILE",        "WITH",
  };
  std::string upper = to_upper_ascii(word);
  return std::find(std::begin(words), std::end(words), upper) != std::end(words);
}

}  // namespace standin::internal
