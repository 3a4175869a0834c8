#include "runtime/odbc/statement_passwords.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "runtime/strings.h"

namespace rt::odbc {
namespace {

// The statement as Transact-SQL reads it, in as much detail as finding arguments needs.
struct Token {
  enum class Kind { Word, Quoted, Punctuation } kind;
  std::size_t begin, end;  // the content: inside the quotes or brackets, or the word
  char quote = 0;          // ', " or [ for a quoted token
};

bool is_word_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '@' || c == '#' || c == '$' || u >= 0x80;
}

// The end of a quoted token's content (at its closing quote), a doubled closing quote
// standing for one; the statement's end when it is not closed.
std::size_t quoted_end(std::string_view sql, std::size_t from, char close) {
  for (std::size_t i = from; i < sql.size(); ++i) {
    if (sql[i] != close) continue;
    if (i + 1 < sql.size() && sql[i + 1] == close) {
      ++i;
      continue;
    }
    return i;
  }
  return sql.size();
}

std::vector<Token> tokenize(std::string_view sql) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (sql.substr(i, 2) == "--") {
      i = std::min(sql.find('\n', i), sql.size());
    } else if (sql.substr(i, 2) == "/*") {
      const std::size_t close = sql.find("*/", i + 2);
      i = close == std::string_view::npos ? sql.size() : close + 2;
    } else if (c == '\'' || c == '"' || c == '[') {
      const char close = c == '[' ? ']' : c;
      const std::size_t end = quoted_end(sql, i + 1, close);
      tokens.push_back({Token::Kind::Quoted, i + 1, end, c});
      i = end + 1;
    } else if ((c == 'N' || c == 'n') && i + 1 < sql.size() && sql[i + 1] == '\'') {
      ++i;  // N'...': the same text as '...'
    } else if (is_word_char(c)) {
      std::size_t end = i;
      while (end < sql.size() && is_word_char(sql[end])) ++end;
      tokens.push_back({Token::Kind::Word, i, end});
      i = end;
    } else {
      tokens.push_back({Token::Kind::Punctuation, i, i + 1});
      ++i;
    }
  }
  return tokens;
}

class Reader {
 public:
  explicit Reader(std::string_view sql) : sql_(sql), tokens_(tokenize(sql)) {}

  std::vector<PasswordLiteral> passwords() {
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      const std::string word = word_at(i);
      if (word == "sp_addlogin") read_arguments(i + 1, {1}, {"@passwd"});
      if (word == "sp_password") read_arguments(i + 1, {0, 1}, {"@old", "@new"});
      if ((word == "password" || word == "old_password") && is_punctuation(i + 1, '='))
        add_value(i + 2);
    }
    return std::move(found_);
  }

 private:
  std::string word_at(std::size_t i) const {
    if (i >= tokens_.size() || tokens_[i].kind != Token::Kind::Word) return {};
    return ascii_lowercase(text(tokens_[i]));
  }
  bool is_punctuation(std::size_t i, char c) const {
    return i < tokens_.size() && tokens_[i].kind == Token::Kind::Punctuation &&
           sql_[tokens_[i].begin] == c;
  }
  std::string_view text(const Token& t) const { return sql_.substr(t.begin, t.end - t.begin); }

  // The arguments of a procedure call: positions counted from 0, or named "@name = value".
  void read_arguments(std::size_t i, std::vector<int> positions, std::vector<std::string> names) {
    for (int position = 0; i < tokens_.size(); ++position) {
      std::optional<std::string> name;
      if (word_at(i).rfind('@', 0) == 0 && is_punctuation(i + 1, '=')) {
        name = word_at(i);
        i += 2;
      }
      const bool wanted =
          name ? std::find(names.begin(), names.end(), *name) != names.end()
               : std::find(positions.begin(), positions.end(), position) != positions.end();
      if (wanted) add_value(i);
      ++i;  // past the value
      if (!is_punctuation(i, ',')) return;
      ++i;
    }
  }

  void add_value(std::size_t i) {
    if (i >= tokens_.size() || tokens_[i].kind == Token::Kind::Punctuation) return;
    const Token& t = tokens_[i];
    PasswordLiteral literal{std::string(text(t)), std::string(text(t)), t.begin, t.end};
    if (t.kind == Token::Kind::Quoted) {
      const char close = t.quote == '[' ? ']' : t.quote;
      const std::string doubled(2, close);
      for (std::size_t at = literal.value.find(doubled); at != std::string::npos;
           at = literal.value.find(doubled, at + 1))
        literal.value.erase(at, 1);
    }
    if (!literal.value.empty()) found_.push_back(std::move(literal));
  }

  std::string_view sql_;
  std::vector<Token> tokens_;
  std::vector<PasswordLiteral> found_;
};

}  // namespace

std::vector<PasswordLiteral> password_literals(std::string_view statement) {
  return Reader(statement).passwords();
}

bool another_piece_starts_with(std::string_view statement, std::string_view text) {
  if (text.empty()) return false;
  const std::vector<PasswordLiteral> literals = password_literals(statement);
  for (const Token& t : tokenize(statement)) {
    if (t.kind == Token::Kind::Punctuation) continue;
    const bool password = std::any_of(literals.begin(), literals.end(),
                                      [&](const auto& l) { return l.begin == t.begin; });
    const std::string_view piece = statement.substr(t.begin, t.end - t.begin);
    if (!password && piece.substr(0, text.size()) == text) return true;
  }
  return false;
}

}  // namespace rt::odbc
