#include "cli/observed_session.h"

namespace cli {

std::string without_password(std::string text, std::string_view password) {
  if (password.empty() || text.find(password) == std::string::npos) return text;
  return "(message withheld: it contains the administrator's password)";
}

ObservedSession::ObservedSession(std::unique_ptr<rt::Session> inner, std::string admin_password,
                                 SessionFacts& facts, StatementLog log)
    : ForwardingSession(std::move(inner)),
      admin_password_(std::move(admin_password)),
      facts_(facts),
      log_(std::move(log)) {}

void ObservedSession::after(std::string_view record) {
  error_text = without_password(std::move(error_text), admin_password_);
  const bool failed = result_code != 0 && result_code != 100;
  if (failed) facts_.last_error = error_text;
  if (log_) {
    log_(without_password(std::string(record), admin_password_));
    if (failed) log_("-- failed: " + error_text);
  }
}

void ObservedSession::connect() {
  ForwardingSession::connect();
  if (result_code == 0) {
    ++facts_.connections;
  } else {
    facts_.connect_error = without_password(error_text, admin_password_);
  }
  after("connect " + login_id);
}

void ObservedSession::execute_immediate(const std::string& sql) {
  ForwardingSession::execute_immediate(sql);
  after(sql);
}

void ObservedSession::select_into(const std::string& sql, const std::vector<std::string>& inputs,
                                  const std::vector<Output>& outputs) {
  ForwardingSession::select_into(sql, inputs, outputs);
  std::string record = sql;
  for (std::size_t i = 0; i < inputs.size(); ++i)
    record += (i == 0 ? " -- inputs: '" : ", '") + inputs[i] + "'";
  after(record);
}

void ObservedSession::execute_statement(const std::string& sql) {
  ForwardingSession::execute_statement(sql);
  after(sql);
}

}  // namespace cli
