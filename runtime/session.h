// The database session: connection fields set before connect(), and the outcome of the
// last operation in result_code (0 success, 100 no row, -1 failure), error_text and
// error_numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace rt {

class Session {
 public:
  virtual ~Session() = default;

  std::string dbms_name;
  std::string server_name;
  std::string database_name;
  std::string login_id;
  std::string login_password;
  bool auto_commit = false;

  long result_code = 0;
  std::string error_text;
  // Set by connect(): it failed because the client did not trust the server's certificate.
  bool certificate_refused = false;
  // The server's numbers of the error messages of the last failed operation, in the order
  // they came (SQL Server's texts depend on its language, its numbers do not).
  std::vector<long> error_numbers;

  // One output column of select_into: text, or a whole number.
  using Output = std::variant<std::string*, std::int16_t*, std::int32_t*>;
  // Every row of a result, each column as text (NULL as "").
  using Rows = std::vector<std::vector<std::string>>;

  // An informational message (severity 10 and below) the server sent while a statement ran,
  // such as 3211 "10 percent processed." of a RESTORE ... WITH STATS.
  struct ServerMessage {
    long number = 0;
    std::string text;
  };

  virtual void connect() = 0;
  virtual void disconnect() = 0;
  virtual bool connected() const = 0;
  // Sends the text as it stands.
  virtual void execute_immediate(const std::string& sql) = 0;
  // A fixed SELECT whose "?" markers take the string inputs as bound parameters; the first
  // row fills the outputs; no row gives result_code 100.
  virtual void select_into(const std::string& sql, const std::vector<std::string>& inputs,
                           const std::vector<Output>& outputs) = 0;
  // A fixed INSERT or DELETE without inputs.
  virtual void execute_statement(const std::string& sql) = 0;
  // A statement that answers rows (a SELECT, RESTORE FILELISTONLY, a procedure), "?" markers
  // taking the string inputs: every row of its first result; no row gives result_code 100.
  virtual void select_rows(const std::string& sql, const std::vector<std::string>& inputs,
                           Rows& rows) = 0;

  // Called repeatedly while an operation waits for the server, so the window can repaint.
  void set_wait_hook(std::function<void()> hook) { wait_hook_ = std::move(hook); }
  // Called on the calling thread with each informational message of a statement as it
  // arrives, while the statement still runs; none once the hook is reset to empty.
  void set_message_hook(std::function<void(const ServerMessage&)> hook) {
    message_hook_ = std::move(hook);
  }

 protected:
  std::function<void()> wait_hook_;
  std::function<void(const ServerMessage&)> message_hook_;
};

}  // namespace rt
