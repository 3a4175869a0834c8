// Expressions and SELECT.
#include "standin/engine/parser_impl.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/text_util.h"

namespace standin::internal {

namespace {

Expr literal(Value value) {
  Expr expr;
  expr.kind = Expr::Kind::Literal;
  expr.value = std::move(value);
  return expr;
}

bool is_comparison(std::string_view symbol) {
  return symbol == "=" || symbol == "<>" || symbol == "!=" || symbol == "<" || symbol == ">" ||
         symbol == "<=" || symbol == ">=" || symbol == "!<" || symbol == "!>";
}

std::string normalized_comparison(std::string_view symbol) {
  if (symbol == "!=") return "<>";
  if (symbol == "!<") return ">=";
  if (symbol == "!>") return "<=";
  return std::string(symbol);
}

}  // namespace

SelectStatement Parser::select() {
  Depth depth(*this);
  expect_word("SELECT");
  SelectStatement select;
  if (accept_word("DISTINCT")) {
    select.distinct = true;
  } else {
    accept_word("ALL");
  }
  if (accept_word("TOP")) {
    if (accept_symbol("(")) {
      select.top = expression();
      expect_symbol(")");
    } else {
      if (peek().kind != Token::Kind::Number) syntax_error();
      select.top = primary();
    }
  }
  do {
    select.items.push_back(select_item());
  } while (accept_symbol(","));

  if (accept_word("FROM")) {
    select.from.push_back(table_source());
    while (true) {
      if (accept_symbol(",")) {
        select.from.push_back(table_source());
      } else if (at_word("JOIN") || (at_word("INNER") && at_word("JOIN", 1))) {
        accept_word("INNER");
        expect_word("JOIN");
        select.from.push_back(table_source());
        expect_word("ON");
        Expr condition = expression();
        select.where = select.where
                           ? make_binary("AND", std::move(*select.where), std::move(condition))
                           : std::move(condition);
      } else {
        break;
      }
    }
  }
  if (accept_word("WHERE")) {
    Expr condition = expression();
    select.where = select.where ? make_binary("AND", std::move(*select.where), std::move(condition))
                                : std::move(condition);
  }
  if (accept_word("ORDER")) {
    expect_word("BY");
    do {
      OrderItem item;
      item.expr = expression();
      if (accept_word("DESC")) {
        item.descending = true;
      } else {
        accept_word("ASC");
      }
      select.order_by.push_back(std::move(item));
    } while (accept_symbol(","));
  }
  return select;
}

bool Parser::at_alias() const { return at_name() || at_string(); }

SelectItem Parser::select_item() {
  SelectItem item;
  if (accept_symbol("*")) {
    item.star = true;
    return item;
  }
  if (at_name() && at_symbol(".", 1) && at_symbol("*", 2)) {
    item.star = true;
    item.star_qualifier = take().text;
    take();
    take();
    return item;
  }
  if (at_alias() && at_symbol("=", 1)) {  // alias = expression
    item.alias = take().text;
    take();
    item.expr = expression();
    return item;
  }
  item.expr = expression();
  if (accept_word("AS")) {
    if (!at_alias()) syntax_error();
    item.alias = take().text;
  } else if (at_alias()) {
    item.alias = take().text;
  }
  return item;
}

TableSource Parser::table_source() {
  TableSource source;
  source.name = object_name();
  if (accept_word("AS")) {
    source.alias = name();
  } else if (at_name()) {
    source.alias = name();
  }
  return source;
}

Expr Parser::expression() {
  Depth depth(*this);
  return or_expression();
}

Expr Parser::or_expression() {
  Expr left = and_expression();
  Chain chain(*this);
  while (accept_word("OR")) {
    chain.link();
    left = make_binary("OR", std::move(left), and_expression());
  }
  return left;
}

Expr Parser::and_expression() {
  Expr left = not_expression();
  Chain chain(*this);
  while (accept_word("AND")) {
    chain.link();
    left = make_binary("AND", std::move(left), not_expression());
  }
  return left;
}

Expr Parser::not_expression() {
  if (accept_word("NOT")) {
    Depth depth(*this);
    Expr expr;
    expr.kind = Expr::Kind::Unary;
    expr.op = "NOT";
    expr.args.push_back(not_expression());
    return expr;
  }
  return predicate();
}

Expr Parser::predicate() {
  Expr left = additive();
  if (accept_word("IS")) {
    Expr expr;
    expr.kind = Expr::Kind::IsNull;
    expr.negated = accept_word("NOT");
    expect_word("NULL");
    expr.args.push_back(std::move(left));
    return expr;
  }
  bool negated = false;
  if (at_word("NOT") && (at_word("LIKE", 1) || at_word("IN", 1) || at_word("BETWEEN", 1))) {
    take();
    negated = true;
  }
  if (accept_word("LIKE")) {
    Expr expr;
    expr.kind = Expr::Kind::Like;
    expr.negated = negated;
    expr.args.push_back(std::move(left));
    expr.args.push_back(additive());
    return expr;
  }
  if (accept_word("IN")) {
    Expr expr;
    expr.kind = Expr::Kind::In;
    expr.negated = negated;
    expr.args.push_back(std::move(left));
    expect_symbol("(");
    do {
      expr.args.push_back(expression());
    } while (accept_symbol(","));
    expect_symbol(")");
    return expr;
  }
  if (accept_word("BETWEEN")) {
    Expr expr;
    expr.kind = Expr::Kind::Between;
    expr.negated = negated;
    expr.args.push_back(std::move(left));
    expr.args.push_back(additive());
    expect_word("AND");
    expr.args.push_back(additive());
    return expr;
  }
  if (negated) syntax_error();
  if (peek().kind == Token::Kind::Symbol && is_comparison(peek().text)) {
    std::string op = normalized_comparison(take().text);
    return make_binary(std::move(op), std::move(left), additive());
  }
  return left;
}

Expr Parser::additive() {
  Expr left = multiplicative();
  Chain chain(*this);
  while (at_symbol("+") || at_symbol("-")) {
    chain.link();
    std::string op = take().text;
    left = make_binary(std::move(op), std::move(left), multiplicative());
  }
  return left;
}

Expr Parser::multiplicative() {
  Expr left = unary();
  Chain chain(*this);
  while (at_symbol("*") || at_symbol("/") || at_symbol("%")) {
    chain.link();
    std::string op = take().text;
    left = make_binary(std::move(op), std::move(left), unary());
  }
  return left;
}

Expr Parser::unary() {
  if (at_symbol("-") || at_symbol("+")) {
    Depth depth(*this);
    std::string op = take().text;
    Expr operand = unary();
    if (op == "-" && operand.kind == Expr::Kind::Literal &&
        std::holds_alternative<std::int64_t>(operand.value)) {
      auto number = std::get<std::int64_t>(operand.value);
      if (number != INT64_MIN) operand.value = -number;
      return operand;
    }
    Expr expr;
    expr.kind = Expr::Kind::Unary;
    expr.op = op;
    expr.args.push_back(std::move(operand));
    return expr;
  }
  return primary();
}

Expr Parser::primary() {
  const Token& token = peek();
  switch (token.kind) {
    case Token::Kind::Number: {
      take();
      if (auto number = parse_integer(token.text)) return literal(*number);
      return literal(token.text);  // decimals and huge numbers are kept as their text
    }
    case Token::Kind::String:
    case Token::Kind::NString:
      take();
      return literal(token.text);
    case Token::Kind::Binary:
      take();
      return literal(Bytes{token.text});
    case Token::Kind::DoubleQuoted:
      if (!quoted_identifier_) {
        take();
        return literal(token.text);
      }
      return column_reference();
    case Token::Kind::Variable:
    case Token::Kind::Global: {
      take();
      Expr expr;
      expr.kind = token.kind == Token::Kind::Variable ? Expr::Kind::Variable : Expr::Kind::Global;
      expr.parts.push_back(token.text);
      return expr;
    }
    case Token::Kind::Bracketed:
      return column_reference();
    case Token::Kind::Symbol:
      if (token.text == "(") {
        take();
        Expr inner = expression();
        expect_symbol(")");
        return inner;
      }
      syntax_error();
    case Token::Kind::Word:
      break;
    case Token::Kind::End:
      syntax_error();
  }

  if (accept_word("NULL")) return literal(std::monostate{});
  if (at_word("EXISTS")) {
    take();
    expect_symbol("(");
    Expr expr;
    expr.kind = Expr::Kind::Exists;
    expr.subquery = std::make_shared<SelectStatement>(select());
    expect_symbol(")");
    return expr;
  }
  if (at_word("CAST") && at_symbol("(", 1)) {
    take();
    take();
    Expr expr;
    expr.kind = Expr::Kind::Cast;
    expr.args.push_back(expression());
    expect_word("AS");
    expr.cast_type = type_name();
    expect_symbol(")");
    return expr;
  }
  if (at_word("CONVERT") && at_symbol("(", 1)) {
    take();
    take();
    Expr expr;
    expr.kind = Expr::Kind::Cast;
    expr.cast_type = type_name();
    expect_symbol(",");
    expr.args.push_back(expression());
    if (accept_symbol(",")) integer();  // style: irrelevant for int and text
    expect_symbol(")");
    return expr;
  }
  for (std::string_view niladic : {"USER", "CURRENT_USER", "SESSION_USER", "SYSTEM_USER"}) {
    if (at_word(niladic) && !at_symbol("(", 1)) {
      Expr expr;
      expr.kind = Expr::Kind::Function;
      expr.parts.push_back(to_upper_ascii(take().text));
      return expr;
    }
  }
  if (at_symbol("(", 1) && (at_name() || at_word("LEFT") || at_word("RIGHT"))) {
    std::string function = take().text;
    return function_call(std::move(function));
  }
  return column_reference();
}

Expr Parser::function_call(std::string name) {
  Depth depth(*this);
  expect_symbol("(");
  Expr expr;
  expr.kind = Expr::Kind::Function;
  expr.parts.push_back(to_upper_ascii(name));
  if (accept_symbol(")")) return expr;
  if (accept_symbol("*")) {
    expr.star = true;
    expect_symbol(")");
    return expr;
  }
  if (accept_word("DISTINCT")) {
    expr.distinct = true;
  } else {
    accept_word("ALL");
  }
  do {
    expr.args.push_back(expression());
  } while (accept_symbol(","));
  expect_symbol(")");
  return expr;
}

Expr Parser::column_reference() {
  Expr expr;
  expr.kind = Expr::Kind::Column;
  expr.parts = object_name().parts;
  return expr;
}

}  // namespace standin::internal
