// The real ODBC session with a record of every statement it is given, in order: what the
// installer sends, whatever the server makes of it.
#pragma once

#include <string>
#include <vector>

#include "runtime/odbc/odbc_session.h"

namespace install_tests {

class RecordingSession : public rt::Session {
 public:
  std::vector<std::string> statements;

  void connect() override {
    pass_fields();
    inner_.connect();
    take_outcome();
  }
  void disconnect() override {
    inner_.disconnect();
    take_outcome();
  }
  bool connected() const override { return inner_.connected(); }
  void execute_immediate(const std::string& sql) override {
    statements.push_back(sql);
    inner_.execute_immediate(sql);
    take_outcome();
  }
  void select_into(const std::string& sql, const std::vector<std::string>& inputs,
                   const std::vector<Output>& outputs) override {
    statements.push_back(sql);
    inner_.select_into(sql, inputs, outputs);
    take_outcome();
  }
  void execute_statement(const std::string& sql) override {
    statements.push_back(sql);
    inner_.execute_statement(sql);
    take_outcome();
  }

 private:
  void pass_fields() {
    inner_.dbms_name = dbms_name;
    inner_.server_name = server_name;
    inner_.database_name = database_name;
    inner_.login_id = login_id;
    inner_.login_password = login_password;
    inner_.auto_commit = auto_commit;
    inner_.set_wait_hook(wait_hook_);
  }
  void take_outcome() {
    result_code = inner_.result_code;
    error_text = inner_.error_text;
  }

  rt::OdbcSession inner_;
};

}  // namespace install_tests
