// CREATE DATABASE, BACKUP and RESTORE.
#include <algorithm>
#include <cstdlib>

#include "standin/engine/parser_impl.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/text_util.h"

namespace standin::internal {

namespace {

bool contains(std::initializer_list<std::string_view> words, std::string_view word) {
  for (std::string_view each : words)
    if (iequals(each, word)) return true;
  return false;
}

// STATS = n: a step of n percent. Beyond 100 it reports only the end, so it is 100; 0 or
// less reports nothing, so it is 0.
int stats_step(std::int64_t percent) {
  return static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
}

}  // namespace

CreateDatabaseStatement Parser::create_database() {
  expect_word("DATABASE");
  CreateDatabaseStatement create;
  create.database = name();
  if (accept_word("ON")) {
    accept_word("PRIMARY");
    create.data_files = file_specs();
  }
  if (accept_word("LOG")) {
    expect_word("ON");
    create.log_files = file_specs();
  }
  if (accept_word("COLLATE")) name();
  return create;
}

std::vector<DatabaseFileSpec> Parser::file_specs() {
  std::vector<DatabaseFileSpec> specs;
  do {
    specs.push_back(file_spec());
  } while (accept_symbol(","));
  return specs;
}

DatabaseFileSpec Parser::file_spec() {
  DatabaseFileSpec file;
  expect_symbol("(");
  do {
    if (accept_word("NAME")) {
      expect_symbol("=");
      file.logical_name = string_or_name();
    } else if (accept_word("FILENAME")) {
      expect_symbol("=");
      file.file_name = string_literal();
    } else if (peek().kind == Token::Kind::Word &&
               contains({"SIZE", "MAXSIZE", "FILEGROWTH"}, peek().text)) {
      std::string option = to_upper_ascii(take().text);
      expect_symbol("=");
      if (accept_word("UNLIMITED")) continue;
      if (peek().kind != Token::Kind::Number) syntax_error();
      double amount = std::strtod(take().text.c_str(), nullptr);
      double kb_per_unit = 1024;  // MB when no unit is given
      if (accept_symbol("%")) {
        kb_per_unit = 0;
      } else {
        const std::pair<std::string_view, double> units[] = {
            {"KB", 1}, {"MB", 1024}, {"GB", 1024.0 * 1024}, {"TB", 1024.0 * 1024 * 1024}};
        for (const auto& [unit, factor] : units)
          if (accept_word(unit)) {
            kb_per_unit = factor;
            break;
          }
      }
      auto kb = static_cast<std::int64_t>(std::min(amount * kb_per_unit, 1e15));
      if (option == "SIZE") {
        if (kb_per_unit == 0) syntax_error();
        file.size_kb = kb;
      } else if (option == "FILEGROWTH" && kb_per_unit == 0) {
        file.growth_percent = static_cast<std::int64_t>(std::min(amount, 1e6));
      } else if (option == "FILEGROWTH") {
        file.growth_kb = kb;
      }
    } else {
      syntax_error();
    }
  } while (accept_symbol(","));
  expect_symbol(")");
  return file;
}

std::vector<Expr> Parser::disks() {
  std::vector<Expr> paths;
  do {
    expect_word("DISK");
    expect_symbol("=");
    if (peek().kind == Token::Kind::Variable) {
      paths.push_back(primary());
    } else {
      Expr path;
      path.value = string_literal();
      paths.push_back(std::move(path));
    }
  } while (accept_symbol(","));
  return paths;
}

BackupStatement Parser::backup() {
  expect_word("BACKUP");
  expect_word("DATABASE");
  BackupStatement backup;
  backup.database = name();
  expect_word("TO");
  backup.disks = disks();
  if (!accept_word("WITH")) return backup;
  do {
    const Token& option = peek();
    if (option.kind != Token::Kind::Word) syntax_error();
    take();
    if (contains({"INIT", "FORMAT"}, option.text)) {
      backup.init = true;
      backup.format = backup.format || iequals(option.text, "FORMAT");
    } else if (iequals(option.text, "COPY_ONLY")) {
      backup.copy_only = true;
    } else if (contains({"NOINIT", "NOFORMAT", "SKIP", "NOSKIP", "REWIND", "NOREWIND", "UNLOAD",
                         "NOUNLOAD", "CHECKSUM", "NO_CHECKSUM", "COMPRESSION", "NO_COMPRESSION",
                         "CONTINUE_AFTER_ERROR", "STOP_ON_ERROR"},
                        option.text)) {
    } else if (iequals(option.text, "STATS")) {
      backup.stats = 10;
      if (accept_symbol("=")) backup.stats = stats_step(integer());
    } else if (contains({"NAME", "DESCRIPTION"}, option.text)) {
      bool is_name = iequals(option.text, "NAME");
      expect_symbol("=");
      Expr text;
      if (peek().kind == Token::Kind::Variable) {
        text = primary();
      } else {
        text.value = string_or_name();
      }
      (is_name ? backup.name : backup.description) = std::move(text);
    } else if (contains({"MEDIANAME", "MEDIADESCRIPTION", "EXPIREDATE"}, option.text)) {
      expect_symbol("=");
      string_or_name();
    } else if (contains({"RETAINDAYS", "BUFFERCOUNT", "MAXTRANSFERSIZE", "BLOCKSIZE"},
                        option.text)) {
      expect_symbol("=");
      integer();
    } else {
      fail(msg::unknown_option(option.text, "BACKUP"), ErrorScope::Batch);
    }
  } while (accept_symbol(","));
  return backup;
}

RestoreStatement Parser::restore() {
  expect_word("RESTORE");
  RestoreStatement restore;
  if (accept_word("DATABASE")) {
    restore.database = name();
  } else if (accept_word("FILELISTONLY")) {
    restore.kind = RestoreStatement::Kind::FileListOnly;
  } else if (accept_word("HEADERONLY")) {
    restore.kind = RestoreStatement::Kind::HeaderOnly;
  } else if (accept_word("VERIFYONLY")) {
    restore.kind = RestoreStatement::Kind::VerifyOnly;
  } else {
    syntax_error();
  }
  expect_word("FROM");
  restore.disks = disks();
  if (!accept_word("WITH")) return restore;
  do {
    const Token& option = peek();
    if (option.kind != Token::Kind::Word) syntax_error();
    take();
    if (iequals(option.text, "FILE")) {
      expect_symbol("=");
      restore.file = primary();
    } else if (iequals(option.text, "REPLACE")) {
      restore.replace = true;
    } else if (iequals(option.text, "STATS")) {
      restore.stats = 10;
      if (accept_symbol("=")) restore.stats = stats_step(integer());
    } else if (iequals(option.text, "MOVE")) {
      Expr logical = primary();
      expect_word("TO");
      Expr physical = primary();
      restore.moves.emplace_back(std::move(logical), std::move(physical));
    } else if (contains({"RECOVERY", "NORECOVERY", "NOUNLOAD", "UNLOAD", "REWIND", "NOREWIND",
                         "CHECKSUM", "NO_CHECKSUM", "KEEP_REPLICATION", "KEEP_CDC",
                         "RESTRICTED_USER", "CONTINUE_AFTER_ERROR", "STOP_ON_ERROR", "PARTIAL",
                         "ENABLE_BROKER", "NEW_BROKER", "ERROR_BROKER_CONVERSATIONS"},
                        option.text)) {
    } else if (contains({"MEDIANAME", "PASSWORD", "MEDIAPASSWORD"}, option.text)) {
      expect_symbol("=");
      string_or_name();
    } else if (contains({"BUFFERCOUNT", "MAXTRANSFERSIZE", "BLOCKSIZE"}, option.text)) {
      expect_symbol("=");
      integer();
    } else {
      fail(msg::unknown_option(option.text, "RESTORE"), ErrorScope::Batch);
    }
  } while (accept_symbol(","));
  return restore;
}

}  // namespace standin::internal
