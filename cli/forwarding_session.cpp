#include "cli/forwarding_session.h"

namespace cli {

ForwardingSession::ForwardingSession(std::unique_ptr<rt::Session> inner)
    : inner_(std::move(inner)) {
  // The hook is set on this object (at start-up); the inner session is the one that waits.
  inner_->set_wait_hook([this] {
    if (wait_hook_) wait_hook_();
  });
}

void ForwardingSession::pass_fields() {
  inner_->dbms_name = dbms_name;
  inner_->server_name = server_name;
  inner_->database_name = database_name;
  inner_->login_id = login_id;
  inner_->login_password = login_password;
  inner_->auto_commit = auto_commit;
}

void ForwardingSession::take_results() {
  result_code = inner_->result_code;
  error_text = inner_->error_text;
}

void ForwardingSession::succeed(long code) {
  result_code = code;
  error_text.clear();
}

void ForwardingSession::connect() {
  pass_fields();
  inner_->connect();
  take_results();
}

void ForwardingSession::disconnect() {
  inner_->disconnect();
  take_results();
}

bool ForwardingSession::connected() const { return inner_->connected(); }

void ForwardingSession::execute_immediate(const std::string& sql) {
  pass_fields();
  inner_->execute_immediate(sql);
  take_results();
}

void ForwardingSession::select_into(const std::string& sql, const std::vector<std::string>& inputs,
                                    const std::vector<Output>& outputs) {
  pass_fields();
  inner_->select_into(sql, inputs, outputs);
  take_results();
}

void ForwardingSession::execute_statement(const std::string& sql) {
  pass_fields();
  inner_->execute_statement(sql);
  take_results();
}

}  // namespace cli
