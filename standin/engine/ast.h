// The statements and expressions of the T-SQL the stand-in understands, as the parser builds
// them. Names keep the spelling of the statement; lookups compare them without case.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "standin/engine/engine.h"

namespace standin::internal {

// A possibly qualified name: [server.][database.][schema.]object; a part may be empty
// ("master..sysdatabases").
struct ObjectName {
  std::vector<std::string> parts;
  const std::string& object() const { return parts.back(); }
  std::string text() const;  // parts joined with "."
};

struct TypeName {
  std::string name;
  int length = 0;  // 0: not given; -1: MAX
};

struct SelectStatement;

struct Expr {
  enum class Kind {
    Literal,
    Column,    // parts: [qualifiers...,] column
    Variable,  // parts[0]: "@P1"
    Global,    // parts[0]: "@@VERSION"
    Function,  // parts[0]: name; args
    Unary,     // op "-", "+", "NOT"; args[0]
    Binary,    // op "AND", "OR", "=", "<>", "<", "<=", ">", ">=", "+", "-", "*", "/", "%"
    IsNull,    // args[0] IS [NOT] NULL
    Like,      // args[0] [NOT] LIKE args[1]
    In,        // args[0] [NOT] IN (args[1..])
    Between,   // args[0] [NOT] BETWEEN args[1] AND args[2]
    Exists,    // EXISTS (subquery)
    Cast,      // CAST(args[0] AS cast_type), CONVERT(cast_type, args[0])
  };
  Kind kind = Kind::Literal;
  Value value;
  std::vector<std::string> parts;
  std::string op;
  std::vector<Expr> args;
  bool negated = false;
  bool star = false;      // COUNT(*)
  bool distinct = false;  // COUNT(DISTINCT x)
  std::shared_ptr<SelectStatement> subquery;
  TypeName cast_type;
  // Set when a statement binds its column names to the tables it reads.
  int bound_source = -1;
  int bound_column = -1;
};

struct SelectItem {
  Expr expr;
  std::string alias;
  bool star = false;           // * or qualifier.*
  std::string star_qualifier;  // empty for a bare *
};

struct TableSource {
  ObjectName name;
  std::string alias;
};

struct OrderItem {
  Expr expr;
  bool descending = false;
};

struct SelectStatement {
  std::optional<Expr> top;
  bool distinct = false;
  std::vector<SelectItem> items;
  std::vector<TableSource> from;
  std::optional<Expr> where;  // also holds the ON conditions of inner joins
  std::vector<OrderItem> order_by;
};

struct InsertStatement {
  ObjectName table;
  std::vector<std::string> columns;
  std::vector<std::vector<std::optional<Expr>>> rows;  // nullopt: DEFAULT
  bool default_values = false;
};

struct UpdateStatement {
  ObjectName table;
  std::vector<std::pair<std::string, std::optional<Expr>>> assignments;  // nullopt: DEFAULT
  std::optional<Expr> where;
};

struct DeleteStatement {
  ObjectName table;
  std::optional<Expr> where;
};

struct ColumnDefinition {
  std::string name;
  TypeName type;
  std::optional<bool> nullable;
  std::optional<Expr> default_value;
};

struct CreateTableStatement {
  ObjectName table;
  std::vector<ColumnDefinition> columns;
};

struct DropTableStatement {
  std::vector<ObjectName> tables;
  bool if_exists = false;
};

struct DatabaseFileSpec {
  std::optional<std::string> logical_name;
  std::optional<std::string> file_name;
  std::optional<std::int64_t> size_kb;         // SIZE =, in KB (MB when no unit is given)
  std::optional<std::int64_t> growth_kb;       // FILEGROWTH = in a size
  std::optional<std::int64_t> growth_percent;  // FILEGROWTH = n%
};

struct CreateDatabaseStatement {
  std::string database;
  std::vector<DatabaseFileSpec> data_files;
  std::vector<DatabaseFileSpec> log_files;
};

struct DropDatabaseStatement {
  std::vector<std::string> databases;
  bool if_exists = false;
};

struct BackupStatement {
  std::string database;
  std::vector<Expr> disks;
  bool init = false;    // INIT or FORMAT: overwrite the backup sets instead of appending
  bool format = false;  // FORMAT: write new media whatever the file held
  bool copy_only = false;
  std::optional<int> stats;
  std::optional<Expr> name;  // NAME = and DESCRIPTION =, as RESTORE HEADERONLY shows them
  std::optional<Expr> description;
};

struct RestoreStatement {
  enum class Kind { Database, FileListOnly, HeaderOnly, VerifyOnly };
  Kind kind = Kind::Database;
  std::string database;
  std::vector<Expr> disks;
  std::optional<Expr> file;
  std::optional<int> stats;
  bool replace = false;
  std::vector<std::pair<Expr, Expr>> moves;  // logical name, new physical path
};

// CREATE LOGIN, ALTER LOGIN and DROP LOGIN with the options SQL Server 2005 and later have.
struct LoginStatement {
  enum class Kind { Create, Alter, Drop };
  Kind kind = Kind::Create;
  std::string login;
  bool from_windows = false;      // CREATE LOGIN [DOMAIN\name] FROM WINDOWS
  std::optional<bool> enable;     // ALTER LOGIN ... ENABLE / DISABLE
  std::optional<Value> password;  // a text, or the hash's bytes when HASHED
  bool hashed = false;
  std::optional<std::string> old_password;
  bool must_change = false;
  std::optional<std::string> default_database;
  std::optional<std::string> default_language;
  std::optional<std::string> new_name;  // ALTER LOGIN ... WITH NAME =
  std::optional<bool> check_policy;
  std::optional<bool> check_expiration;
  std::optional<std::string> sid;  // raw bytes
};

// ALTER SERVER ROLE role ADD | DROP MEMBER login
struct ServerRoleStatement {
  std::string role;
  bool add = true;
  std::string member;
};

struct UseStatement {
  std::string database;
};

struct SetStatement {
  std::vector<std::string> options;  // upper case; "TRANSACTION ISOLATION LEVEL" for that one
  std::optional<bool> on;            // ON / OFF
  Value setting;                     // other values (a number, a word, a string)
};

// DECLARE @a int [= 1], @b nvarchar(20) ...
struct DeclareStatement {
  struct Variable {
    std::string name;  // "@a" as written
    TypeName type;
    std::optional<Expr> value;
  };
  std::vector<Variable> variables;
};

// SET @a = expression
struct SetVariableStatement {
  std::string name;
  Expr value;
};

struct ProcedureArgument {
  std::string name;           // "@loginame", or empty when by position
  std::optional<Expr> value;  // nullopt: DEFAULT
  bool output = false;
};

struct ExecStatement {
  std::string status_variable;  // EXEC @status = procedure: takes its return status
  ObjectName procedure;
  std::vector<ProcedureArgument> arguments;
};

struct TransactionStatement {
  enum class Kind { Begin, Commit, Rollback, Save };
  Kind kind = Kind::Begin;
};

struct PrintStatement {
  Expr value;
};

struct Statement;

struct IfStatement {
  Expr condition;
  std::vector<Statement> then_branch;  // one statement
  std::vector<Statement> else_branch;  // none or one
};

struct BlockStatement {
  std::vector<Statement> statements;
};

struct Statement {
  std::variant<SelectStatement, InsertStatement, UpdateStatement, DeleteStatement,
               CreateTableStatement, DropTableStatement, CreateDatabaseStatement,
               DropDatabaseStatement, BackupStatement, RestoreStatement, UseStatement, SetStatement,
               ExecStatement, TransactionStatement, PrintStatement, IfStatement, BlockStatement,
               DeclareStatement, SetVariableStatement, LoginStatement, ServerRoleStatement>
      body;
  std::size_t begin = 0;  // byte range of the statement in its batch
  std::size_t end = 0;
};

}  // namespace standin::internal
