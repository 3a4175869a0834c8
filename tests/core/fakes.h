// Test doubles for the window logic: a scripted database session, a platform whose machine
// name and current directory the test sets, and a scratch directory to run in.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "runtime/posix/posix_platform.h"
#include "runtime/session.h"
#include "tests/common/scratch_directory.h"

namespace testing_support {

// Records every operation; answers with the first matching rule (default: success).
class ScriptedSession : public rt::Session {
 public:
  struct Call {
    std::string operation;  // "connect", "disconnect", "execute_immediate", ...
    std::string sql;
    std::vector<std::string> inputs;
    std::string server, login, password, database;
    bool auto_commit = false;
  };
  struct Rule {
    std::string operation;
    std::regex pattern;
    long result_code;
    std::string error_text;
    std::string text_output;
    long count_output = 0;
  };

  std::vector<Call> calls;
  std::vector<Rule> rules;
  bool is_connected = false;

  void answer(std::string operation, std::string pattern, long code, std::string error = {},
              std::string text_output = {}, long count_output = 0) {
    rules.push_back(Rule{std::move(operation), std::regex(pattern), code, std::move(error),
                         std::move(text_output), count_output});
  }

  std::vector<std::string> statements() const {
    std::vector<std::string> out;
    for (const Call& c : calls)
      if (!c.sql.empty()) out.push_back(c.sql);
    return out;
  }

  void connect() override {
    record("connect", login_id);
    is_connected = result_code == 0;
  }
  void disconnect() override {
    calls.push_back(Call{.operation = "disconnect"});
    is_connected = false;
  }
  bool connected() const override { return is_connected; }
  void execute_immediate(const std::string& sql) override { record("execute_immediate", sql); }
  void select_into(const std::string& sql, const std::vector<std::string>& inputs,
                   const std::vector<Output>& outputs) override {
    const Rule* rule = record("select_into", sql, inputs);
    if (result_code != 0) return;
    for (const Output& out : outputs) {
      if (auto* s = std::get_if<std::string*>(&out)) **s = rule ? rule->text_output : "";
      if (auto* i = std::get_if<std::int16_t*>(&out))
        **i = static_cast<std::int16_t>(rule ? rule->count_output : 0);
      if (auto* i = std::get_if<std::int32_t*>(&out))
        **i = static_cast<std::int32_t>(rule ? rule->count_output : 0);
    }
  }
  void execute_statement(const std::string& sql) override { record("execute_statement", sql); }

 private:
  const Rule* record(const std::string& operation, const std::string& sql,
                     std::vector<std::string> inputs = {}) {
    calls.push_back(Call{operation, operation == "connect" ? "" : sql, std::move(inputs),
                         server_name, login_id, login_password, database_name, auto_commit});
    for (const Rule& r : rules) {
      if (r.operation == operation && std::regex_search(sql, r.pattern)) {
        result_code = r.result_code;
        error_text = r.error_text;
        return &r;
      }
    }
    result_code = 0;
    error_text.clear();
    return nullptr;
  }
};

// The real file operations, with the machine's name and current directory set by the test,
// and a disk that may fill up in the middle of a copy.
class TestPlatform : public rt::PosixPlatform {
 public:
  explicit TestPlatform(std::string drive_root) : rt::PosixPlatform(std::move(drive_root)) {}
  std::optional<std::string> computer, directory;
  // While set, a copy can write no file beyond this many bytes (EFBIG), as if the disk
  // were full.
  std::optional<rlim_t> copy_room;

  std::string computer_name() override {
    return computer ? *computer : rt::PosixPlatform::computer_name();
  }
  std::string current_directory() override {
    return directory ? *directory : rt::PosixPlatform::current_directory();
  }
  bool copy_file(std::string_view from, std::string_view to, bool fail_if_exists) override {
    if (!copy_room) return rt::PosixPlatform::copy_file(from, to, fail_if_exists);
    struct rlimit before {};
    ::getrlimit(RLIMIT_FSIZE, &before);
    struct rlimit limited = before;
    limited.rlim_cur = *copy_room;
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
    ::setrlimit(RLIMIT_FSIZE, &limited);
    const bool copied = rt::PosixPlatform::copy_file(from, to, fail_if_exists);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    return copied;
  }
};

}  // namespace testing_support
