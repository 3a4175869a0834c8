// The session dbinstall puts around the real one: it keeps what the report needs (why the
// last connection or statement failed), keeps the administrator's password out of every
// text it passes on, and can write each operation to a statement log.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/forwarding_session.h"

namespace cli {

struct SessionFacts {
  std::string connect_error;  // of the last refused connection
  std::string last_error;     // of the last failed operation of any kind
  int connections = 0;        // connections that succeeded
};

class ObservedSession : public ForwardingSession {
 public:
  // Receives one line for each operation: "connect LOGIN", the statement text, a select's
  // inputs after " -- inputs: ", and "-- failed: ERROR" after one that failed.
  using StatementLog = std::function<void(std::string_view line)>;

  ObservedSession(std::unique_ptr<rt::Session> inner, std::string admin_password,
                  SessionFacts& facts, StatementLog log = {});

  void connect() override;
  void execute_immediate(const std::string& sql) override;
  void select_into(const std::string& sql, const std::vector<std::string>& inputs,
                   const std::vector<Output>& outputs) override;
  void execute_statement(const std::string& sql) override;

 private:
  void after(std::string_view record);

  std::string admin_password_;
  SessionFacts& facts_;
  StatementLog log_;
};

// `text` as it may be shown: a text holding the password is replaced as a whole, since
// masking only the password would tell which part of a known message it is.
std::string without_password(std::string text, std::string_view password);

}  // namespace cli
