// Statements other than SELECT.
#include <algorithm>

#include "standin/engine/parser_impl.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/text_util.h"

namespace standin::internal {

namespace {

bool contains(std::initializer_list<std::string_view> words, std::string_view word) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return iequals(w, word); });
}

// SET options that take ON or OFF.
bool is_on_off_option(std::string_view option) {
  return contains({"ANSI_NULLS",
                   "QUOTED_IDENTIFIER",
                   "ANSI_WARNINGS",
                   "ANSI_PADDING",
                   "ANSI_NULL_DFLT_ON",
                   "ANSI_NULL_DFLT_OFF",
                   "ANSI_DEFAULTS",
                   "CONCAT_NULL_YIELDS_NULL",
                   "ARITHABORT",
                   "ARITHIGNORE",
                   "NUMERIC_ROUNDABORT",
                   "NOCOUNT",
                   "IMPLICIT_TRANSACTIONS",
                   "CURSOR_CLOSE_ON_COMMIT",
                   "XACT_ABORT",
                   "FMTONLY",
                   "NOEXEC",
                   "PARSEONLY",
                   "SHOWPLAN_TEXT",
                   "SHOWPLAN_ALL",
                   "SHOWPLAN_XML",
                   "FORCEPLAN",
                   "NO_BROWSETABLE",
                   "REMOTE_PROC_TRANSACTIONS"},
                  option);
}

// SET options followed by a value.
bool is_value_option(std::string_view option) {
  return contains({"TEXTSIZE", "LANGUAGE", "DATEFORMAT", "DATEFIRST", "LOCK_TIMEOUT",
                   "DEADLOCK_PRIORITY", "ROWCOUNT", "QUERY_GOVERNOR_COST_LIMIT", "CONTEXT_INFO"},
                  option);
}

}  // namespace

void Parser::skip_clustering() {
  if (!accept_word("CLUSTERED")) accept_word("NONCLUSTERED");
}

Statement Parser::statement(bool first_in_batch) {
  Depth depth(*this);
  Statement result;
  result.begin = peek().begin;
  statement_body(result, first_in_batch);
  result.end = std::max(result.begin, last_end_);
  accept_symbol(";");
  return result;
}

void Parser::statement_body(Statement& statement, bool first_in_batch) {
  if (at_word("SELECT")) {
    statement.body = select();
  } else if (at_word("INSERT")) {
    statement.body = insert();
  } else if (at_word("UPDATE")) {
    statement.body = update();
  } else if (at_word("DELETE")) {
    statement.body = remove();
  } else if (at_word("CREATE")) {
    create(statement);
  } else if (at_word("DROP")) {
    drop(statement);
  } else if (at_word("ALTER")) {
    alter(statement);
  } else if (at_word("BACKUP")) {
    statement.body = backup();
  } else if (at_word("RESTORE")) {
    statement.body = restore();
  } else if (accept_word("USE")) {
    statement.body = UseStatement{name()};
  } else if (at_word("SET") && peek(1).kind == Token::Kind::Variable) {
    take();
    SetVariableStatement assign;
    assign.name = take().text;
    expect_symbol("=");
    assign.value = expression();
    statement.body = std::move(assign);
  } else if (accept_word("DECLARE")) {
    statement.body = declare();
  } else if (at_word("SET")) {
    statement.body = set();
  } else if (accept_word("EXEC") || accept_word("EXECUTE")) {
    statement.body = exec_call();
  } else if (at_word("BEGIN")) {
    begin(statement);
  } else if (accept_word("COMMIT")) {
    statement.body = transaction_end(TransactionStatement::Kind::Commit);
  } else if (accept_word("ROLLBACK")) {
    statement.body = transaction_end(TransactionStatement::Kind::Rollback);
  } else if (accept_word("SAVE")) {
    if (!accept_word("TRAN")) expect_word("TRANSACTION");
    name();
    statement.body = TransactionStatement{TransactionStatement::Kind::Save};
  } else if (at_word("IF")) {
    statement.body = if_statement();
  } else if (accept_word("PRINT")) {
    statement.body = PrintStatement{expression()};
  } else if (first_in_batch && at_name()) {
    // A procedure named without EXEC, which SQL Server takes only at the start of a batch.
    statement.body = exec_call();
  } else {
    syntax_error();
  }
}

InsertStatement Parser::insert() {
  expect_word("INSERT");
  accept_word("INTO");
  InsertStatement insert;
  insert.table = object_name();
  if (accept_symbol("(")) {
    do {
      insert.columns.push_back(name());
    } while (accept_symbol(","));
    expect_symbol(")");
  }
  if (accept_word("DEFAULT")) {
    expect_word("VALUES");
    if (!insert.columns.empty()) syntax_error();
    insert.default_values = true;
    return insert;
  }
  expect_word("VALUES");
  do {
    expect_symbol("(");
    std::vector<std::optional<Expr>> row;
    do {
      if (accept_word("DEFAULT")) {
        row.emplace_back();
      } else {
        row.emplace_back(expression());
      }
    } while (accept_symbol(","));
    expect_symbol(")");
    insert.rows.push_back(std::move(row));
  } while (accept_symbol(","));
  return insert;
}

UpdateStatement Parser::update() {
  expect_word("UPDATE");
  UpdateStatement update;
  update.table = object_name();
  expect_word("SET");
  do {
    std::string column = object_name().object();
    expect_symbol("=");
    if (accept_word("DEFAULT")) {
      update.assignments.emplace_back(std::move(column), std::nullopt);
    } else {
      update.assignments.emplace_back(std::move(column), expression());
    }
  } while (accept_symbol(","));
  if (accept_word("WHERE")) update.where = expression();
  return update;
}

DeleteStatement Parser::remove() {
  expect_word("DELETE");
  accept_word("FROM");
  DeleteStatement remove;
  remove.table = object_name();
  if (accept_word("WHERE")) remove.where = expression();
  return remove;
}

void Parser::create(Statement& statement) {
  expect_word("CREATE");
  if (at_word("TABLE")) {
    statement.body = create_table();
  } else if (at_word("DATABASE")) {
    statement.body = create_database();
  } else if (at_word("LOGIN")) {
    statement.body = create_login();
  } else {
    syntax_error();
  }
}

CreateTableStatement Parser::create_table() {
  expect_word("TABLE");
  CreateTableStatement create;
  create.table = object_name();
  expect_symbol("(");
  std::vector<std::string> key_columns;
  do {
    if (at_word("CONSTRAINT") || at_word("PRIMARY") || at_word("UNIQUE")) {
      // A table constraint: only its effect on nullability is kept.
      if (accept_word("CONSTRAINT")) name();
      bool primary = accept_word("PRIMARY");
      if (primary) {
        expect_word("KEY");
      } else {
        expect_word("UNIQUE");
      }
      skip_clustering();
      expect_symbol("(");
      do {
        std::string column = name();
        if (!accept_word("ASC")) accept_word("DESC");
        if (primary) key_columns.push_back(column);
      } while (accept_symbol(","));
      expect_symbol(")");
    } else {
      create.columns.push_back(column_definition());
    }
  } while (accept_symbol(","));
  expect_symbol(")");
  for (auto& column : create.columns) {
    for (const auto& key : key_columns)
      if (iequals(column.name, key)) column.nullable = false;
  }
  return create;
}

ColumnDefinition Parser::column_definition() {
  ColumnDefinition column;
  column.name = name();
  column.type = type_name();
  while (true) {
    if (accept_word("CONSTRAINT")) name();
    if (accept_word("NULL")) {
      column.nullable = true;
    } else if (at_word("NOT") && at_word("NULL", 1)) {
      take();
      take();
      column.nullable = false;
    } else if (accept_word("DEFAULT")) {
      column.default_value = primary();
    } else if (accept_word("PRIMARY")) {
      expect_word("KEY");
      skip_clustering();
      column.nullable = false;
    } else if (accept_word("UNIQUE")) {
      skip_clustering();
    } else if (accept_word("COLLATE")) {
      name();
    } else {
      break;
    }
  }
  return column;
}

TypeName Parser::type_name() {
  TypeName type;
  type.name = object_name().object();
  if (accept_symbol("(")) {
    if (accept_word("MAX")) {
      type.length = -1;
    } else {
      std::int64_t length = integer();
      if (length < 1 || length > 8000) syntax_error();
      type.length = static_cast<int>(length);
      if (accept_symbol(",")) integer();  // scale of decimal types
    }
    expect_symbol(")");
  }
  return type;
}

void Parser::drop(Statement& statement) {
  expect_word("DROP");
  if (accept_word("TABLE")) {
    DropTableStatement drop;
    if (at_word("IF") && at_word("EXISTS", 1)) {
      take();
      take();
      drop.if_exists = true;
    }
    do {
      drop.tables.push_back(object_name());
    } while (accept_symbol(","));
    statement.body = std::move(drop);
  } else if (accept_word("DATABASE")) {
    DropDatabaseStatement drop;
    if (at_word("IF") && at_word("EXISTS", 1)) {
      take();
      take();
      drop.if_exists = true;
    }
    do {
      drop.databases.push_back(name());
    } while (accept_symbol(","));
    statement.body = std::move(drop);
  } else if (accept_word("LOGIN")) {
    LoginStatement drop;
    drop.kind = LoginStatement::Kind::Drop;
    drop.login = name();
    statement.body = std::move(drop);
  } else {
    syntax_error();
  }
}

SetStatement Parser::set() {
  expect_word("SET");
  SetStatement set;
  if (accept_word("TRANSACTION")) {
    expect_word("ISOLATION");
    expect_word("LEVEL");
    set.options.push_back("TRANSACTION ISOLATION LEVEL");
    if (accept_word("READ")) {
      if (!accept_word("COMMITTED")) expect_word("UNCOMMITTED");
    } else if (accept_word("REPEATABLE")) {
      expect_word("READ");
    } else if (!accept_word("SNAPSHOT")) {
      expect_word("SERIALIZABLE");
    }
    return set;
  }
  if (accept_word("STATISTICS")) {
    if (!(accept_word("IO") || accept_word("TIME") || accept_word("XML") || accept_word("PROFILE")))
      syntax_error();
    set.options.push_back("STATISTICS");
  } else if (accept_word("IDENTITY_INSERT")) {
    object_name();
    set.options.push_back("IDENTITY_INSERT");
  } else {
    const Token& option = peek();
    if (option.kind != Token::Kind::Word) syntax_error();
    if (is_value_option(option.text)) {
      set.options.push_back(to_upper_ascii(take().text));
      if (at_string() || at_name()) {
        set.setting = take().text;
      } else if (peek().kind == Token::Kind::Number || at_symbol("-")) {
        set.setting = integer();
      } else {
        syntax_error();
      }
      return set;
    }
    do {
      const Token& each = peek();
      if (each.kind != Token::Kind::Word) syntax_error();
      if (!is_on_off_option(each.text)) fail(msg::unknown_set_option(each.text), ErrorScope::Batch);
      set.options.push_back(to_upper_ascii(take().text));
    } while (accept_symbol(","));
  }
  if (accept_word("ON")) {
    set.on = true;
  } else if (accept_word("OFF")) {
    set.on = false;
  } else {
    syntax_error();
  }
  for (const auto& option : set.options) {
    if (option == "QUOTED_IDENTIFIER" || option == "ANSI_DEFAULTS") quoted_identifier_ = *set.on;
  }
  return set;
}

DeclareStatement Parser::declare() {
  DeclareStatement declare;
  do {
    if (peek().kind != Token::Kind::Variable) syntax_error();
    DeclareStatement::Variable variable;
    variable.name = take().text;
    accept_word("AS");
    variable.type = type_name();
    if (accept_symbol("=")) variable.value = expression();
    declare.variables.push_back(std::move(variable));
  } while (accept_symbol(","));
  return declare;
}

ExecStatement Parser::exec_call() {
  ExecStatement exec;
  if (peek().kind == Token::Kind::Variable && at_symbol("=", 1)) {
    exec.status_variable = take().text;
    take();
  }
  exec.procedure = object_name();
  if (at_end() || at_symbol(";")) return exec;
  // Arguments end where the next statement starts: at a keyword that begins one.
  auto at_argument = [&] {
    const Token& token = peek();
    return token.kind != Token::Kind::End &&
           !(token.kind == Token::Kind::Symbol && token.text == ";") &&
           !(token.kind == Token::Kind::Word && is_reserved_word(token.text) &&
             !iequals(token.text, "NULL") && !iequals(token.text, "DEFAULT"));
  };
  if (!at_argument()) return exec;
  do {
    exec.arguments.push_back(procedure_argument());
  } while (accept_symbol(","));
  return exec;
}

ProcedureArgument Parser::procedure_argument() {
  ProcedureArgument argument;
  if (peek().kind == Token::Kind::Variable && at_symbol("=", 1)) {
    argument.name = take().text;
    take();
  }
  const Token& token = peek();
  switch (token.kind) {
    case Token::Kind::Word:
      if (accept_word("DEFAULT")) break;
      if (accept_word("NULL")) {
        argument.value = Expr{};
        break;
      }
      [[fallthrough]];
    case Token::Kind::Bracketed:
    case Token::Kind::DoubleQuoted:
    case Token::Kind::String:
    case Token::Kind::NString: {
      // A bare or quoted name passed to a procedure is a string constant.
      Expr value;
      value.value = take().text;
      argument.value = std::move(value);
      break;
    }
    case Token::Kind::Number:
    case Token::Kind::Binary:
    case Token::Kind::Variable:
      argument.value = primary();
      break;
    case Token::Kind::Symbol:
      if (token.text == "-" || token.text == "+") {
        argument.value = unary();
        break;
      }
      syntax_error();
    default:
      syntax_error();
  }
  if (accept_word("OUTPUT") || accept_word("OUT")) argument.output = true;
  return argument;
}

void Parser::begin(Statement& statement) {
  expect_word("BEGIN");
  if (accept_word("DISTRIBUTED")) {
    if (!accept_word("TRAN")) expect_word("TRANSACTION");
    if (at_name()) name();
    statement.body = TransactionStatement{TransactionStatement::Kind::Begin};
  } else if (accept_word("TRAN") || accept_word("TRANSACTION")) {
    if (at_name()) name();
    statement.body = TransactionStatement{TransactionStatement::Kind::Begin};
  } else {
    statement.body = block();
  }
}

BlockStatement Parser::block() {
  BlockStatement block;
  while (true) {
    while (accept_symbol(";")) {
    }
    if (accept_word("END")) break;
    if (at_end()) syntax_error();
    block.statements.push_back(statement(false));
  }
  return block;
}

TransactionStatement Parser::transaction_end(TransactionStatement::Kind kind) {
  if (accept_word("TRAN") || accept_word("TRANSACTION")) {
    if (at_name()) name();
  } else {
    accept_word("WORK");
  }
  return TransactionStatement{kind};
}

IfStatement Parser::if_statement() {
  expect_word("IF");
  IfStatement statement;
  statement.condition = expression();
  statement.then_branch.push_back(this->statement(false));
  if (accept_word("ELSE")) statement.else_branch.push_back(this->statement(false));
  return statement;
}

}  // namespace standin::internal
