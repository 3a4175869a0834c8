#include "install/server.h"

#include <charconv>

#include "install/read_only_statement.h"
#include "install/texts.h"

namespace install {

std::string query_record(const std::string& sql, const std::vector<std::string>& inputs) {
  std::string record = sql;
  for (std::size_t i = 0; i < inputs.size(); ++i)
    record += (i == 0 ? " -- inputs: '" : ", '") + inputs[i] + "'";
  return record;
}

bool connect_to_master(rt::Session& session, const Entries& entries, const std::string& login) {
  session.disconnect();
  session.dbms_name = "MSS Microsoft SQL Server 6.x";
  session.server_name = entries.server;
  session.database_name = "master";
  session.login_id = login;
  session.login_password =
      login == entries.app_login ? entries.app_password : entries.admin_password;
  session.auto_commit = true;
  session.connect();
  return session.result_code == 0;
}

bool Server::connect(const std::string& login) {
  pretending_ = false;
  // A dry run connects only as the administrator: another login would be one the real run
  // had just created.
  if (entries_.dry_run && login != entries_.admin_login) {
    session_.disconnect();
    events_.dry_run_action("would connect as " + login);
    pretending_ = true;
    session_.result_code = 0;
    session_.error_text.clear();
    return true;
  }
  connect_to_master(session_, entries_, login);
  after("connect " +
        (login.empty() ? "(" + std::string(texts::kWindowsAuthentication) + ")" : login));
  if (session_.result_code != 0) connect_error_ = session_.error_text;
  return session_.result_code == 0;
}

void Server::disconnect() {
  pretending_ = false;
  session_.disconnect();
}

long Server::execute(const std::string& sql) {
  if (!may_send(sql)) return hold_back(sql, 0);
  session_.execute_immediate(sql);
  return after(sql);
}

long Server::select_into(const std::string& sql, const std::vector<std::string>& inputs,
                         const std::vector<rt::Session::Output>& outputs) {
  // Nothing to read where the real run would have made it first.
  if (!may_send(sql)) return hold_back(sql, 100);
  session_.select_into(sql, inputs, outputs);
  return after(query_record(sql, inputs));
}

long Server::execute_statement(const std::string& sql) {
  if (!may_send(sql)) return hold_back(sql, 0);
  session_.execute_statement(sql);
  return after(sql);
}

long Server::select_rows(const std::string& sql, const std::vector<std::string>& inputs,
                         rt::Session::Rows& rows) {
  if (!may_send(sql)) {
    rows.clear();
    return hold_back(sql, 100);
  }
  session_.select_rows(sql, inputs, rows);
  return after(query_record(sql, inputs));
}

long Server::after(std::string_view record) {
  if (entries_.withhold_password_in_errors) session_.error_text = mask_(session_.error_text);
  const bool failed = session_.result_code != 0 && session_.result_code != 100;
  if (failed) last_error_ = session_.error_text;
  events_.statement(mask_(record));
  if (failed) events_.statement("-- failed: " + mask_(session_.error_text));
  return session_.result_code;
}

bool Server::may_send(const std::string& sql) const {
  return !entries_.dry_run || (!pretending_ && is_read_only_statement(sql));
}

long Server::hold_back(const std::string& sql, long result) {
  events_.dry_run_action("would send: " + mask_(sql));
  session_.result_code = result;
  session_.error_text.clear();
  session_.error_numbers.clear();
  return result;
}

std::optional<std::int64_t> whole_number_in(const std::vector<std::string>& row,
                                            std::size_t column) {
  if (column >= row.size()) return std::nullopt;
  const std::string& text = row[column];
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace install
