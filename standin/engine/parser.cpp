#include "standin/engine/parser.h"

#include "standin/engine/parser_impl.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/text_util.h"

namespace standin::internal {

namespace {
constexpr int kMaxDepth = 200;
}

std::string ObjectName::text() const {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '.';
    out += parts[i];
  }
  return out;
}

std::vector<Statement> parse_batch(std::string_view sql, bool quoted_identifier) {
  return Parser(sql, quoted_identifier).batch();
}

Parser::Parser(std::string_view sql, bool quoted_identifier)
    : sql_(sql), tokens_(tokenize(sql)), quoted_identifier_(quoted_identifier) {}

Parser::Depth::Depth(Parser& parser) : parser_(parser) {
  if (++parser_.depth_ > kMaxDepth) fail(msg::nested_too_deeply(), ErrorScope::Batch);
}
Parser::Depth::~Depth() { --parser_.depth_; }

void Parser::Chain::link() {
  ++links_;
  if (++parser_.depth_ > kMaxDepth) fail(msg::nested_too_deeply(), ErrorScope::Batch);
}

std::vector<Statement> Parser::batch() {
  std::vector<Statement> statements;
  try {
    while (true) {
      while (accept_symbol(";")) {
      }
      if (at_end()) break;
      statements.push_back(statement(statements.empty()));
    }
  } catch (StatementFailure& failure) {
    // Errors found while parsing point at the line where the parser stood.
    std::size_t offset = at_end() && pos_ > 0 ? tokens_[pos_ - 1].begin : peek().begin;
    for (auto& message : failure.messages) message.line = line_of(sql_, offset);
    throw;
  }
  return statements;
}

const Token& Parser::peek(std::size_t ahead) const {
  std::size_t index = pos_ + ahead;
  return index < tokens_.size() ? tokens_[index] : tokens_.back();
}

const Token& Parser::take() {
  const Token& token = peek();
  if (token.kind != Token::Kind::End) {
    last_end_ = token.end;
    ++pos_;
  }
  return token;
}

bool Parser::at_word(std::string_view word, std::size_t ahead) const {
  const Token& token = peek(ahead);
  return token.kind == Token::Kind::Word && iequals(token.text, word);
}

bool Parser::accept_word(std::string_view word) {
  if (!at_word(word)) return false;
  take();
  return true;
}

void Parser::expect_word(std::string_view word) {
  if (!accept_word(word)) syntax_error();
}

bool Parser::at_symbol(std::string_view symbol, std::size_t ahead) const {
  const Token& token = peek(ahead);
  return token.kind == Token::Kind::Symbol && token.text == symbol;
}

bool Parser::accept_symbol(std::string_view symbol) {
  if (!at_symbol(symbol)) return false;
  take();
  return true;
}

void Parser::expect_symbol(std::string_view symbol) {
  if (!accept_symbol(symbol)) syntax_error();
}

bool Parser::at_name(std::size_t ahead) const {
  const Token& token = peek(ahead);
  switch (token.kind) {
    case Token::Kind::Word:
      return !is_reserved_word(token.text);
    case Token::Kind::Bracketed:
      return true;
    case Token::Kind::DoubleQuoted:
      return quoted_identifier_;
    default:
      return false;
  }
}

bool Parser::at_string(std::size_t ahead) const {
  const Token& token = peek(ahead);
  return token.kind == Token::Kind::String || token.kind == Token::Kind::NString ||
         (token.kind == Token::Kind::DoubleQuoted && !quoted_identifier_);
}

std::string Parser::name() {
  if (!at_name()) syntax_error();
  return take().text;
}

ObjectName Parser::object_name() {
  ObjectName result;
  result.parts.push_back(name());
  while (accept_symbol(".")) {
    if (at_symbol(".")) {
      result.parts.emplace_back();  // "master..sysdatabases"
      continue;
    }
    result.parts.push_back(name());
  }
  if (result.parts.size() > 4) syntax_error();
  return result;
}

std::string Parser::string_literal() {
  if (!at_string()) syntax_error();
  return take().text;
}

std::string Parser::string_or_name() {
  if (at_string()) return take().text;
  return name();
}

std::int64_t Parser::integer() {
  bool negative = accept_symbol("-");
  const Token& token = peek();
  if (token.kind != Token::Kind::Number) syntax_error();
  auto value = parse_integer(token.text);
  if (!value) syntax_error();
  take();
  return negative ? -*value : *value;
}

void Parser::syntax_error() const {
  const Token* token = &peek();
  if (token->kind == Token::Kind::End && pos_ > 0) token = &tokens_[pos_ - 1];
  bool keyword = token->kind == Token::Kind::Word && is_reserved_word(token->text);
  fail(msg::syntax_error_near(token->text, keyword), ErrorScope::Batch);
}

Expr make_binary(std::string op, Expr left, Expr right) {
  Expr expr;
  expr.kind = Expr::Kind::Binary;
  expr.op = std::move(op);
  expr.args.push_back(std::move(left));
  expr.args.push_back(std::move(right));
  return expr;
}

}  // namespace standin::internal
