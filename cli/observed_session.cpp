#include "cli/observed_session.h"

namespace cli {

std::string without_password(std::string text, std::string_view password) {
  if (password.empty() || text.find(password) == std::string::npos) return text;
  return "(message withheld: it contains the administrator's password)";
}

void SessionWatch::after(rt::Session& session, std::string_view record) {
  session.error_text = without_password(std::move(session.error_text), admin_password_);
  const bool failed = session.result_code != 0 && session.result_code != 100;
  if (failed) facts_->last_error = session.error_text;
  if (log_) {
    log_(without_password(std::string(record), admin_password_));
    if (failed) log_("-- failed: " + session.error_text);
  }
}

void SessionWatch::after_connect(rt::Session& session) {
  after(session, "connect " + session.login_id);
  if (session.result_code == 0) {
    ++facts_->connections;
  } else {
    facts_->connect_error = session.error_text;
  }
}

std::string SessionWatch::select_record(const std::string& sql,
                                        const std::vector<std::string>& inputs) {
  std::string record = sql;
  for (std::size_t i = 0; i < inputs.size(); ++i)
    record += (i == 0 ? " -- inputs: '" : ", '") + inputs[i] + "'";
  return record;
}

}  // namespace cli
