#include "cli/dry_run_session.h"

#include "cli/read_only_statement.h"

namespace cli {

DryRunSession::DryRunSession(std::unique_ptr<rt::Session> inner,
                             std::function<std::string()> admin_login, Report report)
    : ForwardingSession(std::move(inner)),
      admin_login_(std::move(admin_login)),
      report_(std::move(report)) {}

void DryRunSession::connect() {
  if (login_id == admin_login_()) {
    pretending_ = false;
    ForwardingSession::connect();
    return;
  }
  report_("would connect as " + login_id);
  pretending_ = true;
  succeed();
}

void DryRunSession::disconnect() {
  pretending_ = false;
  ForwardingSession::disconnect();
}

bool DryRunSession::connected() const { return pretending_ || ForwardingSession::connected(); }

bool DryRunSession::may_send(const std::string& sql) const {
  return !pretending_ && is_read_only_statement(sql);
}

void DryRunSession::hold_back(const std::string& sql, long result) {
  report_("would send: " + sql);
  succeed(result);
}

void DryRunSession::execute_immediate(const std::string& sql) {
  if (may_send(sql)) return ForwardingSession::execute_immediate(sql);
  hold_back(sql);
}

void DryRunSession::select_into(const std::string& sql, const std::vector<std::string>& inputs,
                                const std::vector<Output>& outputs) {
  if (may_send(sql)) return ForwardingSession::select_into(sql, inputs, outputs);
  // Nothing to read where the real run would have made it first.
  hold_back(sql, 100);
}

void DryRunSession::execute_statement(const std::string& sql) {
  if (may_send(sql)) return ForwardingSession::execute_statement(sql);
  hold_back(sql);
}

}  // namespace cli
