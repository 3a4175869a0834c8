// A session that writes each operation it is asked for to a list, in the statement log's
// format (install::Events::statement), as it reaches the real session below: what a run sent,
// seen from outside the installation.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "install/server.h"
#include "runtime/session.h"

namespace testing_support {

template <class Base>
class RecordedSession : public Base {
 public:
  template <class... Args>
  explicit RecordedSession(std::vector<std::string>& lines, Args&&... args)
      : Base(std::forward<Args>(args)...), lines_(lines) {}

  void connect() override {
    Base::connect();
    after("connect " + this->login_id);
  }
  void execute_immediate(const std::string& sql) override {
    Base::execute_immediate(sql);
    after(sql);
  }
  void select_into(const std::string& sql, const std::vector<std::string>& inputs,
                   const std::vector<rt::Session::Output>& outputs) override {
    Base::select_into(sql, inputs, outputs);
    after(install::query_record(sql, inputs));
  }
  void execute_statement(const std::string& sql) override {
    Base::execute_statement(sql);
    after(sql);
  }
  void select_rows(const std::string& sql, const std::vector<std::string>& inputs,
                   rt::Session::Rows& rows) override {
    Base::select_rows(sql, inputs, rows);
    after(install::query_record(sql, inputs));
  }

 private:
  void after(std::string record) {
    lines_.push_back(std::move(record));
    if (this->result_code != 0 && this->result_code != 100)
      lines_.push_back("-- failed: " + this->error_text);
  }

  std::vector<std::string>& lines_;
};

}  // namespace testing_support
