// The session dbinstall installs with: the real session with a layer on top that keeps what
// the report needs (why the last connection or statement failed), keeps the administrator's
// password out of every text it lets through, and can write each operation to a statement
// log. The layer derives from the session it watches rather than wrapping it, so everything
// else the procedure sets or reads on the session (hooks, flags) is the real session's own.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/session.h"

namespace cli {

struct SessionFacts {
  std::string connect_error;  // of the last refused connection
  std::string last_error;     // of the last failed operation of any kind
  int connections = 0;        // connections that succeeded
};

// `text` as it may be shown: a text holding the password is replaced as a whole, since
// masking only the password would tell which part of a known message it is.
std::string without_password(std::string text, std::string_view password);

// What the layer does after each operation, whatever the session.
class SessionWatch {
 public:
  // Receives one line for each operation: "connect LOGIN", the statement text (a select's
  // inputs after " -- inputs: "), and "-- failed: ERROR" after one that failed.
  using StatementLog = std::function<void(std::string_view line)>;

  SessionWatch(std::string admin_password, SessionFacts& facts, StatementLog log = {})
      : admin_password_(std::move(admin_password)), facts_(&facts), log_(std::move(log)) {}

  void after_connect(rt::Session& session);
  void after(rt::Session& session, std::string_view record);
  static std::string select_record(const std::string& sql, const std::vector<std::string>& inputs);

 private:
  std::string admin_password_;
  SessionFacts* facts_;
  StatementLog log_;
};

template <class Base>
class ObservedSession : public Base {
 public:
  template <class... Args>
  explicit ObservedSession(SessionWatch watch, Args&&... args)
      : Base(std::forward<Args>(args)...), watch_(std::move(watch)) {}

  void connect() override {
    Base::connect();
    watch_.after_connect(*this);
  }
  void execute_immediate(const std::string& sql) override {
    Base::execute_immediate(sql);
    watch_.after(*this, sql);
  }
  void select_into(const std::string& sql, const std::vector<std::string>& inputs,
                   const std::vector<rt::Session::Output>& outputs) override {
    Base::select_into(sql, inputs, outputs);
    watch_.after(*this, SessionWatch::select_record(sql, inputs));
  }
  void execute_statement(const std::string& sql) override {
    Base::execute_statement(sql);
    watch_.after(*this, sql);
  }
  void select_rows(const std::string& sql, const std::vector<std::string>& inputs,
                   rt::Session::Rows& rows) override {
    Base::select_rows(sql, inputs, rows);
    watch_.after(*this, SessionWatch::select_record(sql, inputs));
  }

 private:
  SessionWatch watch_;
};

}  // namespace cli
