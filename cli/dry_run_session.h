// The session of a dry run: connects as the administrator and sends what only reads (the
// existence and in-use queries, checks of the template and the folder); every other
// statement is reported instead of sent, and reported as succeeded. The reconnection as the
// application's login, whose login a real run would have just created, is reported too: from
// then on nothing reaches the server. Like ObservedSession, a layer over the real session.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/read_only_statement.h"
#include "runtime/session.h"

namespace cli {

struct DryRunRules {
  // The administrator's login (the entry may still change after the session is made).
  std::function<std::string()> admin_login;
  std::function<void(std::string_view action)> report;
};

template <class Base>
class DryRunSession : public Base {
 public:
  template <class... Args>
  explicit DryRunSession(DryRunRules rules, Args&&... args)
      : Base(std::forward<Args>(args)...), rules_(std::move(rules)) {}

  void connect() override {
    if (this->login_id == rules_.admin_login()) {
      pretending_ = false;
      Base::connect();
      return;
    }
    rules_.report("would connect as " + this->login_id);
    pretending_ = true;
    succeed(0);
  }
  void disconnect() override {
    pretending_ = false;
    Base::disconnect();
  }
  bool connected() const override { return pretending_ || Base::connected(); }
  void execute_immediate(const std::string& sql) override {
    if (may_send(sql)) return Base::execute_immediate(sql);
    hold_back(sql, 0);
  }
  void select_into(const std::string& sql, const std::vector<std::string>& inputs,
                   const std::vector<rt::Session::Output>& outputs) override {
    if (may_send(sql)) return Base::select_into(sql, inputs, outputs);
    hold_back(sql, 100);  // nothing to read where the real run would have made it first
  }
  void execute_statement(const std::string& sql) override {
    if (may_send(sql)) return Base::execute_statement(sql);
    hold_back(sql, 0);
  }
  void select_rows(const std::string& sql, const std::vector<std::string>& inputs,
                   rt::Session::Rows& rows) override {
    if (may_send(sql)) return Base::select_rows(sql, inputs, rows);
    rows.clear();
    hold_back(sql, 100);
  }

 private:
  bool may_send(const std::string& sql) const {
    return !pretending_ && is_read_only_statement(sql);
  }
  void hold_back(const std::string& sql, long result) {
    rules_.report("would send: " + sql);
    succeed(result);
  }
  void succeed(long result) {
    this->result_code = result;
    this->error_text.clear();
  }

  DryRunRules rules_;
  bool pretending_ = false;  // connected in the report only
};

}  // namespace cli
