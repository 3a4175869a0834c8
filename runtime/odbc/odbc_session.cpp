#include "runtime/odbc/odbc_session.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

#include "runtime/odbc/connection_string.h"
#include "runtime/odbc/microsoft_driver.h"
#include "runtime/odbc/odbc_connection.h"
#include "runtime/odbc/odbc_platform.h"
#include "runtime/odbc/odbc_settings.h"
#ifndef _WIN32
#include "runtime/odbc/session_data_source.h"
#endif
#include "runtime/odbc/wait_pump.h"

namespace rt {
namespace {

constexpr const char* kNotConnectedText = "The session is not connected to a database server.";
constexpr const char* kBusyText = "The session is still busy with another statement.";
constexpr const char* kUnexplainedFailureText = "The database operation failed.";
constexpr const char* kLoginTooSlowText = "The server did not complete the login in time.";
constexpr const char* kQuotedIdentifierOff = "SET QUOTED_IDENTIFIER OFF";

class BusyScope {
 public:
  explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyScope() { busy_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& busy_;
};

// Carries the informational messages of a running statement from the thread that reads
// them to the calling thread, which hands them to the message hook.
class MessageRelay {
 public:
  void push(const odbc::DiagRecord& record) {
    std::lock_guard lock(mutex_);
    pending_.push_back({record.native_error, odbc::strip_driver_prefixes(record.message)});
  }
  std::vector<Session::ServerMessage> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(pending_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<Session::ServerMessage> pending_;
};

// The server's numbers of the error records; driver-made records carry none.
std::vector<long> error_numbers_of(const std::vector<odbc::DiagRecord>& records) {
  std::vector<long> numbers;
  for (const odbc::DiagRecord& record : records) {
    if (odbc::is_error_record(record) && record.native_error != 0) {
      numbers.push_back(record.native_error);
    }
  }
  return numbers;
}

}  // namespace

OdbcSession::OdbcSession() = default;

OdbcSession::~OdbcSession() {
  if (connection_) connection_->close();
}

bool OdbcSession::connected() const { return connection_ != nullptr; }

void OdbcSession::succeed(long code) {
  result_code = code;
  error_text.clear();
  error_numbers.clear();
}

void OdbcSession::fail(std::string text, std::vector<long> numbers) {
  result_code = -1;
  error_text = text.empty() ? kUnexplainedFailureText : std::move(text);
  error_numbers = std::move(numbers);
}

bool OdbcSession::refuse_while_busy() {
  if (!busy_) return false;
  fail(kBusyText);
  return true;
}

void OdbcSession::connect() {
  if (refuse_while_busy()) return;
  disconnect();
  certificate_refused = false;

  const odbc::OdbcSettings settings = odbc::odbc_settings_from_environment();
  odbc::ConnectionRequest request{
      settings.driver, settings.tds_version,      server_name, database_name, login_id,
      login_password,  odbc::this_computer_name()};
  request.encryption = encryption_;
  request.login_timeout_seconds = login_timeout_seconds_;
  // Only Microsoft's drivers check certificates, against the names a local server goes by.
  if (odbc::is_microsoft_tls_driver(request.driver)) {
    request.other_local_names = odbc::this_machine_other_names();
  }
#ifndef _WIN32
  if (odbc::is_freetds_driver(request.driver)) odbc::SessionDataSource::prepare();
#endif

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
              attempt->connection->execute(kQuotedIdentifierOff, {}, {});
          if (outcome.failed) {
            attempt->records = std::move(outcome.records);
            attempt->connection.reset();
          }
        },
        // Room for two login attempts (see OdbcConnection::open) and the first statement.
        wait_hook_, std::chrono::seconds(login_timeout_seconds_ * 3));
  }

  if (!finished) {
    fail(kLoginTooSlowText);
    return;
  }
  if (!attempt->connection) {
    certificate_refused = std::any_of(attempt->records.begin(), attempt->records.end(),
                                      odbc::reports_untrusted_certificate);
    fail(odbc::compose_error_text(attempt->records, {}, false), error_numbers_of(attempt->records));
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

void OdbcSession::execute_immediate(const std::string& sql) { run_statement(sql, {}, {}); }

void OdbcSession::execute_statement(const std::string& sql) { run_statement(sql, {}, {}); }

void OdbcSession::select_into(const std::string& sql, const std::vector<std::string>& inputs,
                              const std::vector<Output>& outputs) {
  run_statement(sql, inputs, {.first_row = &outputs});
}

void OdbcSession::select_rows(const std::string& sql, const std::vector<std::string>& inputs,
                              Rows& rows) {
  rows.clear();
  run_statement(sql, inputs, {.rows = &rows});
}

void OdbcSession::run_statement(const std::string& sql, const std::vector<std::string>& inputs,
                                const odbc::ResultTarget& target) {
  if (refuse_while_busy()) return;
  if (!connection_) {
    fail(kNotConnectedText);
    return;
  }
  odbc::StatementOutcome outcome;
  {
    BusyScope busy(busy_);
    odbc::OdbcConnection& connection = *connection_;
    // Messages are read on the worker thread and handed to the hook here, between waits,
    // so the hook runs on the caller's thread while the statement goes on.
    const auto hook = message_hook_;
    MessageRelay relay;
    odbc::MessageSink sink;
    if (hook) sink = [&relay](const odbc::DiagRecord& record) { relay.push(record); };
    auto deliver = [&] {
      for (const ServerMessage& message : relay.take()) hook(message);
    };
    std::function<void()> on_wait;
    if (hook || wait_hook_) {
      on_wait = [&] {
        if (hook) deliver();
        if (wait_hook_) wait_hook_();
      };
    }
    odbc::run_with_wait_hook([&] { outcome = connection.execute(sql, inputs, target, sink); },
                             on_wait);
    if (hook) deliver();  // what arrived after the last wait
  }
  if (outcome.connection_lost) connection_.reset();
  if (outcome.failed) {
    fail(odbc::compose_error_text(outcome.records, sql, outcome.connection_lost),
         error_numbers_of(outcome.records));
  } else {
    succeed(target.wanted() && !outcome.row_found ? 100 : 0);
  }
}

}  // namespace rt

namespace rt::odbc {

std::unique_ptr<OdbcSession> session_from_settings_file(std::string_view file) {
  auto session = std::make_unique<OdbcSession>();
  session->set_encryption(encryption_settings_from_file(file));
  return session;
}

}  // namespace rt::odbc
