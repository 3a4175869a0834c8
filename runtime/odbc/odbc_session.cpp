#include "runtime/odbc/odbc_session.h"

#include <chrono>
#include <memory>

#include "runtime/odbc/connection_string.h"
#include "runtime/odbc/odbc_connection.h"
#include "runtime/odbc/odbc_settings.h"
#include "runtime/odbc/wait_pump.h"

namespace rt {
namespace {

constexpr const char* kNotConnectedText = "The session is not connected to a database server.";
constexpr const char* kBusyText = "The session is still busy with another statement.";
constexpr const char* kUnexplainedFailureText = "The database operation failed.";
constexpr const char* kLoginTooSlowText = "The server did not complete the login in time.";
constexpr const char* kQuotedIdentifierOff = "SET QUOTED_IDENTIFIER OFF";
// Room for two login attempts (see OdbcConnection::open) and the first statement.
constexpr std::chrono::milliseconds kConnectDeadline =
    std::chrono::seconds(odbc::OdbcConnection::kLoginTimeoutSeconds * 3);

class BusyScope {
 public:
  explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyScope() { busy_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& busy_;
};

}  // namespace

OdbcSession::OdbcSession() = default;

OdbcSession::~OdbcSession() {
  if (connection_) connection_->close();
}

bool OdbcSession::connected() const { return connection_ != nullptr; }

void OdbcSession::succeed(long code) {
  result_code = code;
  error_text.clear();
}

void OdbcSession::fail(std::string text) {
  result_code = -1;
  error_text = text.empty() ? kUnexplainedFailureText : std::move(text);
}

bool OdbcSession::refuse_while_busy() {
  if (!busy_) return false;
  fail(kBusyText);
  return true;
}

void OdbcSession::connect() {
  if (refuse_while_busy()) return;
  disconnect();

  const odbc::OdbcSettings settings = odbc::odbc_settings_from_environment();
  const odbc::ConnectionRequest request{
      settings.driver, settings.tds_version, server_name, database_name, login_id, login_password};

  // The login runs against a deadline as well as the driver's own time-out: a driver that
  // never gives up (FreeTDS's "auto" version falling back on a silent server) cannot keep
  // the installer waiting. An attempt that is given up closes its connection itself.
  struct Attempt {
    std::unique_ptr<odbc::OdbcConnection> connection;
    std::vector<odbc::DiagRecord> records;
  };
  auto attempt = std::make_shared<Attempt>();
  bool finished = false;
  {
    BusyScope busy(busy_);
    finished = odbc::run_with_deadline(
        [attempt, request, auto_commit = auto_commit] {
          attempt->connection = odbc::OdbcConnection::open(request, auto_commit, attempt->records);
          if (!attempt->connection) return;
          odbc::StatementOutcome outcome =
              attempt->connection->execute(kQuotedIdentifierOff, {}, nullptr);
          if (outcome.failed) {
            attempt->records = std::move(outcome.records);
            attempt->connection.reset();
          }
        },
        wait_hook_, kConnectDeadline);
  }

  if (!finished) {
    fail(kLoginTooSlowText);
    return;
  }
  if (!attempt->connection) {
    fail(odbc::compose_error_text(attempt->records, {}, false));
    return;
  }
  connection_ = std::move(attempt->connection);
  succeed();
}

void OdbcSession::disconnect() {
  if (busy_) return;  // called from the wait hook: the running operation owns the handles
  if (connection_) {
    BusyScope busy(busy_);
    odbc::run_with_wait_hook([&] { connection_->close(); }, wait_hook_);
  }
  connection_.reset();
  succeed();
}

void OdbcSession::execute_immediate(const std::string& sql) { run_statement(sql, {}, nullptr); }

void OdbcSession::execute_statement(const std::string& sql) { run_statement(sql, {}, nullptr); }

void OdbcSession::select_into(const std::string& sql, const std::vector<std::string>& inputs,
                              const std::vector<Output>& outputs) {
  run_statement(sql, inputs, &outputs);
}

void OdbcSession::run_statement(const std::string& sql, const std::vector<std::string>& inputs,
                                const std::vector<Output>* outputs) {
  if (refuse_while_busy()) return;
  if (!connection_) {
    fail(kNotConnectedText);
    return;
  }
  odbc::StatementOutcome outcome;
  {
    BusyScope busy(busy_);
    odbc::OdbcConnection& connection = *connection_;
    odbc::run_with_wait_hook([&] { outcome = connection.execute(sql, inputs, outputs); },
                             wait_hook_);
  }
  if (outcome.connection_lost) connection_.reset();
  if (outcome.failed) {
    fail(odbc::compose_error_text(outcome.records, sql, outcome.connection_lost));
  } else {
    succeed(outputs != nullptr && !outcome.row_found ? 100 : 0);
  }
}

}  // namespace rt
