// One open ODBC connection (environment and connection handles) and the statements run on
// it. Internal to the ODBC backend; used by one thread at a time.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/odbc/connection_string.h"
#include "runtime/odbc/diagnostics.h"
#include "runtime/odbc/odbc_api.h"
#include "runtime/session.h"

namespace rt::odbc {

// Where a statement's rows go: the first row into `first_row` (select_into), or every row of
// the first result into `rows` (select_rows); neither for a statement whose rows nobody reads.
struct ResultTarget {
  const std::vector<Session::Output>* first_row = nullptr;
  Session::Rows* rows = nullptr;
  bool wanted() const { return first_row != nullptr || rows != nullptr; }
};

// Receives each informational record on the thread that runs the statement, as soon as the
// driver has it (the server ends each progress message with a DONE of its own, so the driver
// hands it over before the statement has finished).
using MessageSink = std::function<void(const DiagRecord&)>;

struct StatementOutcome {
  bool failed = false;
  bool row_found = false;        // the target received at least one row
  bool connection_lost = false;  // the handles are closed; the connection is gone
  std::vector<DiagRecord> records;
};

class OdbcConnection {
 public:
  // Connects as the request says; nothing on failure, and the records then tell why.
  // The login and password reach the driver unchanged, whatever characters they hold:
  // - FreeTDS through unixODBC: SQLConnect with a data source made for this login
  //   (session_data_source.h), the login and password as its arguments.
  // - Otherwise SQLDriverConnect with the first connection string the server accepts. The
  //   next string is tried only when the server refused the login (not when it could not
  //   be reached), since the strings differ only in how a driver version reads braces. The
  //   ODBC rule ("}}" for "}") covers every value; FreeTDS before 1.4 (on Windows, a build
  //   of it under Wine) cannot be given a value holding "};" this way.
  static std::unique_ptr<OdbcConnection> open(const ConnectionRequest& request, bool auto_commit,
                                              std::vector<DiagRecord>& records);

  ~OdbcConnection();
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  // Sends `sql` with `inputs` bound to its "?" markers and works through every result and
  // message it produces; rows go to `target`, informational messages also to `on_message`.
  StatementOutcome execute(const std::string& sql, const std::vector<std::string>& inputs,
                           const ResultTarget& target, const MessageSink& on_message = {});

  // Ends the connection (committing first when auto-commit is off) and frees the handles.
  void close();
  bool is_open() const { return dbc_ != SQL_NULL_HANDLE; }

 private:
  OdbcConnection(SQLHENV env, SQLHDBC dbc, bool auto_commit)
      : env_(env), dbc_(dbc), auto_commit_(auto_commit) {}
  bool connection_dead();

  SQLHENV env_ = SQL_NULL_HANDLE;
  SQLHDBC dbc_ = SQL_NULL_HANDLE;
  bool auto_commit_ = true;
};

}  // namespace rt::odbc
