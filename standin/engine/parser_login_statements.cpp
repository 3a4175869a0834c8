// CREATE LOGIN, ALTER LOGIN (DROP LOGIN is in parser_statements.cpp) and ALTER SERVER ROLE.
#include "standin/engine/parser_impl.h"

namespace standin::internal {

void Parser::alter(Statement& statement) {
  expect_word("ALTER");
  if (at_word("LOGIN")) {
    statement.body = alter_login();
  } else if (at_word("SERVER") && at_word("ROLE", 1)) {
    statement.body = server_role();
  } else {
    syntax_error();
  }
}

bool Parser::on_or_off() {
  if (accept_word("ON")) return true;
  expect_word("OFF");
  return false;
}

// CREATE LOGIN name { WITH PASSWORD = 'text' [HASHED] [MUST_CHANGE] [, option ...]
//                   | FROM WINDOWS [WITH DEFAULT_DATABASE = db [, DEFAULT_LANGUAGE = lang]] }
LoginStatement Parser::create_login() {
  expect_word("LOGIN");
  LoginStatement login;
  login.kind = LoginStatement::Kind::Create;
  login.login = name();
  if (accept_word("FROM")) {
    expect_word("WINDOWS");
    login.from_windows = true;
    if (!accept_word("WITH")) return login;
    do {
      if (!at_word("DEFAULT_DATABASE") && !at_word("DEFAULT_LANGUAGE")) syntax_error();
      login_option(login);
    } while (accept_symbol(","));
    return login;
  }
  expect_word("WITH");
  if (!at_word("PASSWORD")) syntax_error();
  do {
    login_option(login);
  } while (accept_symbol(","));
  return login;
}

// ALTER LOGIN name { ENABLE | DISABLE | WITH option [, option ...] }
LoginStatement Parser::alter_login() {
  expect_word("LOGIN");
  LoginStatement login;
  login.kind = LoginStatement::Kind::Alter;
  login.login = name();
  if (accept_word("ENABLE")) {
    login.enable = true;
  } else if (accept_word("DISABLE")) {
    login.enable = false;
  } else {
    expect_word("WITH");
    do {
      login_option(login);
    } while (accept_symbol(","));
  }
  return login;
}

void Parser::login_option(LoginStatement& login) {
  if (accept_word("PASSWORD")) {
    expect_symbol("=");
    if (peek().kind == Token::Kind::Binary) {
      login.password = Bytes{take().text};
      expect_word("HASHED");
      login.hashed = true;
    } else {
      login.password = string_literal();
      if (accept_word("HASHED")) syntax_error();  // a hash is written as 0x...
    }
    // What may follow the password without a comma.
    while (true) {
      if (accept_word("MUST_CHANGE")) {
        login.must_change = true;
      } else if (login.kind == LoginStatement::Kind::Alter && accept_word("UNLOCK")) {
      } else if (login.kind == LoginStatement::Kind::Alter && accept_word("OLD_PASSWORD")) {
        expect_symbol("=");
        login.old_password = string_literal();
      } else {
        break;
      }
    }
  } else if (accept_word("DEFAULT_DATABASE")) {
    expect_symbol("=");
    login.default_database = string_or_name();
  } else if (accept_word("DEFAULT_LANGUAGE")) {
    expect_symbol("=");
    login.default_language = string_or_name();
  } else if (accept_word("CHECK_POLICY")) {
    expect_symbol("=");
    login.check_policy = on_or_off();
  } else if (accept_word("CHECK_EXPIRATION")) {
    expect_symbol("=");
    login.check_expiration = on_or_off();
  } else if (login.kind == LoginStatement::Kind::Create && accept_word("SID")) {
    expect_symbol("=");
    if (peek().kind != Token::Kind::Binary) syntax_error();
    login.sid = take().text;
  } else if (login.kind == LoginStatement::Kind::Alter && accept_word("NAME")) {
    expect_symbol("=");
    login.new_name = name();
  } else if (accept_word("CREDENTIAL")) {
    expect_symbol("=");
    name();  // the stand-in keeps no credentials
  } else if (login.kind == LoginStatement::Kind::Alter && accept_word("NO")) {
    expect_word("CREDENTIAL");
  } else {
    syntax_error();
  }
}

ServerRoleStatement Parser::server_role() {
  expect_word("SERVER");
  expect_word("ROLE");
  ServerRoleStatement statement;
  statement.role = name();
  if (accept_word("ADD")) {
    statement.add = true;
  } else {
    expect_word("DROP");
    statement.add = false;
  }
  expect_word("MEMBER");
  statement.member = name();
  return statement;
}

}  // namespace standin::internal
