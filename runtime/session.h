// The database session: connection fields set before connect(), and the outcome of the
// last operation in result_code (0 success, 100 no row, -1 failure) and error_text.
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

  // One output column of select_into: text, or a whole number.
  using Output = std::variant<std::string*, std::int16_t*, std::int32_t*>;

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

  // Called repeatedly while an operation waits for the server, so the window can repaint.
  void set_wait_hook(std::function<void()> hook) { wait_hook_ = std::move(hook); }

 protected:
  std::function<void()> wait_hook_;
};

}  // namespace rt
