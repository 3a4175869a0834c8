// The recursive-descent parser behind parse_batch: token access here and in parser.cpp,
// expressions and SELECT in parser_expressions.cpp, CREATE DATABASE, BACKUP and RESTORE in
// parser_database_statements.cpp, the other statements in parser_statements.cpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "standin/engine/ast.h"
#include "standin/engine/lexer.h"

namespace standin::internal {

class Parser {
 public:
  Parser(std::string_view sql, bool quoted_identifier);
  std::vector<Statement> batch();

 private:
  // Nesting guard: deep nesting answers 191 instead of exhausting the stack.
  class Depth {
   public:
    explicit Depth(Parser& parser);
    ~Depth();
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;

   private:
    Parser& parser_;
  };
  // The same for operator chains ("1+1+...+1"), which nest one level deeper per operator.
  class Chain {
   public:
    explicit Chain(Parser& parser) : parser_(parser) {}
    ~Chain() { parser_.depth_ -= links_; }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;
    void link();

   private:
    Parser& parser_;
    int links_ = 0;
  };

  // Tokens
  const Token& peek(std::size_t ahead = 0) const;
  const Token& take();
  bool at_end() const { return peek().kind == Token::Kind::End; }
  bool at_word(std::string_view word, std::size_t ahead = 0) const;
  bool accept_word(std::string_view word);
  void expect_word(std::string_view word);
  bool at_symbol(std::string_view symbol, std::size_t ahead = 0) const;
  bool accept_symbol(std::string_view symbol);
  void expect_symbol(std::string_view symbol);
  bool at_name(std::size_t ahead = 0) const;
  bool at_string(std::size_t ahead = 0) const;
  std::string name();
  ObjectName object_name();
  std::string string_literal();
  std::string string_or_name();
  std::int64_t integer();
  [[noreturn]] void syntax_error() const;

  // Statements (parser_statements.cpp)
  Statement statement(bool first_in_batch);
  void skip_clustering();
  void statement_body(Statement& statement, bool first_in_batch);
  InsertStatement insert();
  UpdateStatement update();
  DeleteStatement remove();
  void create(Statement& statement);
  CreateTableStatement create_table();
  ColumnDefinition column_definition();
  TypeName type_name();
  CreateDatabaseStatement create_database();
  std::vector<DatabaseFileSpec> file_specs();
  DatabaseFileSpec file_spec();
  void drop(Statement& statement);
  // CREATE / ALTER / DROP LOGIN and ALTER SERVER ROLE (parser_login_statements.cpp)
  void alter(Statement& statement);
  LoginStatement create_login();
  LoginStatement alter_login();
  void login_option(LoginStatement& login);
  ServerRoleStatement server_role();
  bool on_or_off();
  BackupStatement backup();
  RestoreStatement restore();
  std::vector<Expr> disks();
  SetStatement set();
  DeclareStatement declare();
  ExecStatement exec_call();
  ProcedureArgument procedure_argument();
  IfStatement if_statement();
  BlockStatement block();
  void begin(Statement& statement);
  TransactionStatement transaction_end(TransactionStatement::Kind kind);

  // Expressions and SELECT (parser_expressions.cpp)
 public:
  Expr expression();

 private:
  SelectStatement select();
  SelectItem select_item();
  TableSource table_source();
  Expr or_expression();
  Expr and_expression();
  Expr not_expression();
  Expr predicate();
  Expr additive();
  Expr multiplicative();
  Expr unary();
  Expr primary();
  Expr function_call(std::string name);
  Expr column_reference();
  bool at_alias() const;

  std::string_view sql_;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  std::size_t last_end_ = 0;  // end of the last token taken
  bool quoted_identifier_;
  int depth_ = 0;
};

Expr make_binary(std::string op, Expr left, Expr right);

}  // namespace standin::internal
