// The SQL side of the SQL Server stand-in: logins, databases and their files, tables, and
// the statements the installer sends, answered with SQL Server's own messages. The TDS
// side (standin/server) turns requests into calls on a Connection and encodes what the
// Connection writes to its Output as TDS tokens.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace standin {

// A binary value (varbinary), such as a login's security identifier.
struct Bytes {
  std::string data;
  friend bool operator==(const Bytes&, const Bytes&) = default;
};

// Texts are UTF-8 throughout. uniqueidentifier values travel as their text
// ("6F9619FF-8B86-D011-B42D-00C04FC964FF"), datetime values as "2019-09-24 13:48:23.000".
using Value = std::variant<std::monostate, std::int64_t, std::string, Bytes>;

struct Column {
  enum class Type {
    Int,
    NVarChar,
    TinyInt,
    SmallInt,
    BigInt,
    Bit,
    Numeric,           // whole numbers only (scale 0)
    UniqueIdentifier,  // text
    DateTime,          // text
    Char,              // single-byte text
    VarBinary,         // Bytes
  };
  std::string name;
  Type type = Type::NVarChar;
  int max_chars = 128;  // NVarChar and Char: characters; VarBinary: bytes
  bool nullable = true;
  int precision = 18;  // Numeric only
};

struct Message {
  int number = 0;
  int severity = 0;  // above 10: an error (TDS ERROR token); 10 and below: informational (INFO)
  int state = 1;
  std::string text;
  std::string procedure;  // empty outside a procedure
  int line = 1;
};

// A parameter of an RPC request (sp_executesql and the like), already decoded.
struct RpcParameter {
  std::string name;  // "@P1", or empty when passed by position
  Value value;
  bool output = false;
};

// Everything a statement answers, in order. The TDS side sends it as it comes; flush() asks
// it to send what it holds now, so progress messages reach the client while work goes on.
class Output {
 public:
  virtual ~Output() = default;
  virtual void message(const Message& message) = 0;
  virtual void columns(const std::vector<Column>& columns) = 0;
  virtual void row(const std::vector<Value>& values) = 0;
  // Ends one statement of a batch; `error` when it failed; `row_count` when it has one.
  virtual void done(bool error, std::optional<std::int64_t> row_count) = 0;
  virtual void database_changed(const std::string& old_name, const std::string& new_name) = 0;
  virtual void flush() = 0;
  // What an RPC request returns besides its results (TDS RETURNSTATUS and RETURNVALUE):
  // the procedure's status (0 success) and its OUTPUT parameters, such as the handle that
  // sp_prepare hands back. Both come after the statements' done() and before the final
  // done() that ends the call. Sinks that do not care may ignore them.
  virtual void return_status(int /*status*/) {}
  virtual void return_value(const RpcParameter& /*parameter*/) {}
  // Whether the client has gone (closed its connection, or was killed). SQL Server notices a
  // broken connection while a statement runs and stops the statement; a held or long statement
  // asks this as it goes. Sinks without a client: never.
  virtual bool client_gone() { return false; }
};

// Thrown by the engine to make the TDS side close the connection at once (a fault on demand).
struct DropConnection {};

class Connection {
 public:
  virtual ~Connection() = default;  // the connection leaves sysprocesses
  virtual int spid() const = 0;
  virtual std::string current_database() const = 0;
  // A SQL batch; one or more statements. Ends with at least one done(). An EXEC of a
  // procedure reports its return_status() just before its done().
  virtual void execute_batch(std::string_view sql, Output& out) = 0;
  // An RPC request by procedure name (sp_executesql, sp_prepare ... are named by the TDS side
  // when the client sends a well-known procedure id). Answers with one done() per statement
  // run inside, then return_status(), any return_value(), and a last done() for the call.
  virtual void execute_rpc(std::string_view procedure, const std::vector<RpcParameter>& parameters,
                           Output& out) = 0;
};

// One server: the catalog lives under `root`, which also stands for the server machine's
// drives ("c:\qm.tmp" is root/qm.tmp). Safe to use from several connection threads at once.
class Engine {
 public:
  virtual ~Engine() = default;
  // What a client's login request carries.
  struct LoginRequest {
    std::string user;
    std::string password;
    std::string database;  // empty: the login's default database
    std::string host;
    std::string program;
    // The LOGIN7 fODBC flag: the server then starts the connection with the ANSI defaults
    // on, QUOTED_IDENTIFIER among them; without it they start off.
    bool ansi_defaults = false;
    // The TDS side has checked a Windows account's NTLM answer: `user` is that account
    // ("DOMAIN\name"), which logs in through its Windows login; `password` is unused.
    bool integrated = false;
  };
  // Checks the login; on success returns the new connection, on failure nullptr and fills
  // `failure` (18456 and the like). When the login fails for its database, SQL Server sends
  // two errors (4060 or 4064, then 18456); this gives the first one.
  virtual std::unique_ptr<Connection> login(const LoginRequest& request, Message& failure) = 0;
  // The same, with every message a refused login produces, in the order SQL Server sends
  // them (for instance 4060 then 18456).
  virtual std::unique_ptr<Connection> login_with_messages(const LoginRequest& request,
                                                          std::vector<Message>& failures) {
    Message failure;
    auto connection = login(request, failure);
    if (!connection) failures.push_back(failure);
    return connection;
  }
  virtual std::string server_name() const = 0;
  virtual std::string version_text() const = 0;  // the text of SELECT @@VERSION
};

// The SQL Server releases the stand-in can play, oldest first.
enum class Release { v2005, v2008, v2008R2, v2012, v2014, v2016, v2017, v2019, v2022 };
enum class Edition { Express, Standard, Enterprise, Developer };

// A Windows account that logs in through integrated authentication (NTLM), as sysadmin.
struct WindowsLogin {
  std::string name;      // "DOMAIN\name"
  std::string password;  // what its NTLM response is checked against
};

// How the server is set up: which kind of SQL Server it plays.
struct EngineOptions {
  // Windows Authentication mode: every SQL Server login is refused, sa included (18456,
  // "Login failed for user '...'.") and SERVERPROPERTY('IsIntegratedSecurityOnly') is 1; only
  // Windows logins get in.
  bool windows_authentication_only = false;
  // The sa login is disabled (ALTER LOGIN sa DISABLE), as setup leaves it in Windows
  // Authentication mode: its logins fail with 18456 (the reason, 18470, goes to the log).
  bool sa_disabled = false;
  // Windows' password policy (complexity) applies to CREATE LOGIN with CHECK_POLICY ON.
  bool password_policy = false;
  Release release = Release::v2019;
  Edition edition = Edition::Developer;
  std::string instance_name;  // empty: the default instance (MSSQLSERVER)
  // The largest data size of one database, in MB; by default Express's cap of the release
  // (none for the other editions).
  std::optional<std::int64_t> database_cap_mb;
  // Drive letters (lower case) the machine has; empty: every letter.
  std::string drives;
  // Free space of drives, in MB, by lower-case letter; a drive not named has room for all.
  std::vector<std::pair<char, std::int64_t>> free_mb;
  // The model database's size in MB; by default the release's.
  std::optional<std::int64_t> model_mb;
  std::vector<WindowsLogin> windows_logins;
};

std::unique_ptr<Engine> make_engine(const std::filesystem::path& root,
                                    const std::string& sa_password,
                                    const EngineOptions& options = {});

}  // namespace standin
