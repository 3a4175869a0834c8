// The real ODBC session with a record of every statement it is given, in order: what the
// installer sends, whatever the server makes of it. It is the real session itself, so every
// field and hook the installer sets reaches the connection as it is.
#pragma once

#include <string>
#include <vector>

#include "runtime/odbc/odbc_session.h"

namespace install_tests {

class RecordingSession : public rt::OdbcSession {
 public:
  std::vector<std::string> statements;

  void execute_immediate(const std::string& sql) override {
    statements.push_back(sql);
    rt::OdbcSession::execute_immediate(sql);
  }
  void select_into(const std::string& sql, const std::vector<std::string>& inputs,
                   const std::vector<Output>& outputs) override {
    statements.push_back(sql);
    rt::OdbcSession::select_into(sql, inputs, outputs);
  }
  void execute_statement(const std::string& sql) override {
    statements.push_back(sql);
    rt::OdbcSession::execute_statement(sql);
  }
  void select_rows(const std::string& sql, const std::vector<std::string>& inputs,
                   Rows& rows) override {
    statements.push_back(sql);
    rt::OdbcSession::select_rows(sql, inputs, rows);
  }
};

}  // namespace install_tests
