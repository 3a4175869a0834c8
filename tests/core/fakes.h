// Test doubles for the window logic: a scripted database session, a platform whose machine
// name and current directory the test sets, a registry in memory, and a scratch directory to
// run in. They build on every platform: the file operations are this build's own.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "runtime/registry.h"
#include "runtime/registry_export.h"
#include "runtime/session.h"
#include "tests/common/scratch_directory.h"
#include "tests/core/native_platform.h"

namespace testing_support {

// Records every operation; answers with the first matching rule, then the first matching
// default (default: success).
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
    Rows rows;                            // select_rows
    std::vector<long> error_numbers;      // with a failure
    std::vector<ServerMessage> messages;  // handed to the message hook while it "runs"
  };

  std::vector<Call> calls;
  std::vector<Rule> rules;
  std::vector<Rule> defaults;  // consulted after `rules`
  bool is_connected = false;
  // Each operation waits for the server this many moments, calling the wait hook as the
  // ODBC session does while a call is under way.
  int waits_per_call = 0;

  Rule& answer(std::string operation, std::string pattern, long code, std::string error = {},
               std::string text_output = {}, long count_output = 0) {
    rules.push_back(Rule{std::move(operation), std::regex(pattern), code, std::move(error),
                         std::move(text_output), count_output});
    return rules.back();
  }
  Rule& answer_rows(std::string pattern, Rows rows) {
    Rule& rule = answer("select_rows", std::move(pattern), rows.empty() ? 100 : 0);
    rule.rows = std::move(rows);
    return rule;
  }
  // The answers of a server on which the installer's checks pass: SQL Server 2019 Developer,
  // an administrator who is sysadmin, a template of that release with the two logical files
  // (8 MB each), an existing data folder on a roomy drive, model at 8 MB, SQL logins
  // accepted, an application login that exists and owns no other database.
  void answer_checks_as_a_healthy_server() {
    auto add = [&](std::string operation, std::string pattern, long code) -> Rule& {
      defaults.push_back(Rule{std::move(operation), std::regex(pattern), code, {}, {}, 0});
      return defaults.back();
    };
    Rule& release = add("select_into", "ProductVersion", 0);
    release.text_output = "15.0.2000.5";
    release.count_output = 3;
    add("select_into", "is_srvrolemember", 0).count_output = 1;
    add("select_rows", "^RESTORE HEADERONLY", 0).rows = {backup_header(15, 0)};
    add("select_rows", "^RESTORE FILELISTONLY", 0).rows = {
        {"verava9_data", "D:\\template\\verava9_data.mdf", "D", "PRIMARY", "8388608"},
        {"verava9_log", "D:\\template\\verava9_log.ldf", "L", "", "8388608"}};
    add("select_rows", "xp_fileexist", 0).rows = {{"0", "1", "1"}};
    add("select_into", "database_id = 3", 0).count_output = 1024;  // model's pages
    add("select_rows", "xp_fixeddrives", 0).rows = {
        {"C", "512000"}, {"D", "512000"}, {"E", "512000"}};
    add("select_into", "IsIntegratedSecurityOnly", 0).count_output = 0;
    add("select_into", "syslogins", 0).count_output = 1;
    add("select_rows", "suser_sid", 100);
  }

  // A row of RESTORE HEADERONLY of a backup made by SQL Server `major`.`minor` (the columns up
  // to SoftwareVersionMinor; only those two are filled).
  static std::vector<std::string> backup_header(int major, int minor) {
    std::vector<std::string> row(27);
    row[25] = std::to_string(major);
    row[26] = std::to_string(minor);
    return row;
  }

  // Fails like the server: `numbers` are the error messages' numbers.
  Rule& answer_error(std::string operation, std::string pattern, std::vector<long> numbers,
                     std::string error) {
    Rule& rule = answer(std::move(operation), std::move(pattern), -1, std::move(error));
    rule.error_numbers = std::move(numbers);
    return rule;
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
  // Succeeds, as the real session's does, and so clears the last error.
  void disconnect() override {
    calls.push_back(Call{.operation = "disconnect"});
    is_connected = false;
    result_code = 0;
    error_text.clear();
    error_numbers.clear();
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
  void select_rows(const std::string& sql, const std::vector<std::string>& inputs,
                   Rows& rows) override {
    const Rule* rule = record("select_rows", sql, inputs);
    rows = rule != nullptr && result_code == 0 ? rule->rows : Rows{};
    if (result_code == 0 && rows.empty()) result_code = 100;
  }

 private:
  const Rule* find_rule(const std::string& operation, const std::string& sql) const {
    for (const auto* list : {&rules, &defaults}) {
      for (const Rule& r : *list) {
        if (r.operation == operation && std::regex_search(sql, r.pattern)) return &r;
      }
    }
    return nullptr;
  }

  const Rule* record(const std::string& operation, const std::string& sql,
                     std::vector<std::string> inputs = {}) {
    for (int i = 0; i < waits_per_call; ++i)
      if (wait_hook_) wait_hook_();
    calls.push_back(Call{operation, operation == "connect" ? "" : sql, std::move(inputs),
                         server_name, login_id, login_password, database_name, auto_commit});
    const Rule* rule = find_rule(operation, sql);
    if (rule != nullptr && message_hook_) {
      for (const ServerMessage& message : rule->messages) message_hook_(message);
    }
    result_code = rule != nullptr ? rule->result_code : 0;
    error_text = rule != nullptr ? rule->error_text : "";
    error_numbers = rule != nullptr ? rule->error_numbers : std::vector<long>{};
    return rule;
  }
};

// The real file operations, with the machine's name and current directory set by the test.
class TestPlatform : public rt::Platform {
 public:
  explicit TestPlatform(const std::filesystem::path& drive_root)
      : native_(make_native_platform(drive_root)) {}
  std::optional<std::string> computer, directory;
  // When set, copies go through it instead of straight to the real service (for instance to
  // fill the disk in the middle of a copy).
  std::function<bool(rt::Platform& real, std::string_view from, std::string_view to,
                     bool fail_if_exists)>
      copy_through;
  // When set, copies that report their progress go through it (called on the copying thread).
  std::function<bool(rt::Platform& real, std::string_view from, std::string_view to,
                     const rt::Platform::CopyProgress& progress)>
      copy_reporting_through;

  std::string computer_name() override { return computer ? *computer : native_->computer_name(); }
  std::string current_directory() override {
    return directory ? *directory : native_->current_directory();
  }
  // A folder of the server's machine that the tests' files stand in for: paths under `folder`
  // reach the local folder `local` (which this creates).
  void place_folder(std::string folder, const std::filesystem::path& local) {
    std::filesystem::create_directories(local);
    placed_.emplace_back(std::move(folder), local.string());
  }

  bool file_exists(std::string_view path) override { return native_->file_exists(placed(path)); }
  bool copy_file(std::string_view from, std::string_view to, bool fail_if_exists) override {
    if (copy_through) return copy_through(*native_, from, to, fail_if_exists);
    return native_->copy_file(from, to, fail_if_exists);
  }
  bool copy_file_reporting(std::string_view from, std::string_view to, bool fail_if_exists,
                           const CopyProgress& progress) override {
    if (copy_reporting_through) return copy_reporting_through(*native_, from, to, progress);
    if (copy_through) return copy_through(*native_, from, to, fail_if_exists);
    return native_->copy_file_reporting(from, to, fail_if_exists, progress);
  }
  bool set_file_attributes(std::string_view path, unsigned attributes) override {
    return native_->set_file_attributes(placed(path), attributes);
  }
  bool delete_file(std::string_view path) override {
    refused_ = false;
    return native_->delete_file(placed(path));
  }
  std::string last_error() override {
    if (failed_restart_) return *restart_error;
    return refused_ ? std::string(kRefusedWriting) : native_->last_error();
  }
  char separator() const override { return native_->separator(); }
  std::vector<std::string> file_names(std::string_view folder) override {
    return native_->file_names(placed(folder));
  }
  bool write_file(std::string_view path, std::string_view content) override {
    refused_ = refuse_writing && refuse_writing(path);
    if (refused_) return false;
    return native_->write_file(placed(path), content);
  }
  bool create_new_file(std::string_view path) override {
    refused_ = false;
    return native_->create_new_file(placed(path));
  }
  // When set, write_file fails for the paths it says (as on a folder without the right to
  // write), with the reason kRefusedWriting.
  std::function<bool(std::string_view path)> refuse_writing;
  static constexpr std::string_view kRefusedWriting = "Permission denied";

  // The SQL Server service's restart: each instance asked for, and what it does (unset, the
  // restart succeeds; a text: it fails with that reason). `on_restart` plays what the restart
  // changes on the server.
  std::vector<std::string> restarted;
  std::optional<std::string> restart_error;
  std::function<void()> on_restart;
  int pauses = 0;  // the waits between attempts, which take no time here
  bool restart_sql_server(std::string_view instance,
                          const std::function<void()>& /*waiting*/) override {
    restarted.emplace_back(instance);
    failed_restart_ = restart_error.has_value();
    if (failed_restart_) return false;
    if (on_restart) on_restart();
    return true;
  }
  void pause(std::chrono::milliseconds /*duration*/,
             const std::function<void()>& waiting) override {
    ++pauses;
    if (waiting) waiting();
  }

 private:
  std::string placed(std::string_view path) const {
    for (const auto& [folder, local] : placed_)
      if (path.substr(0, folder.size()) == folder)
        return local + std::string(path.substr(folder.size()));
    return std::string(path);
  }

  std::unique_ptr<rt::Platform> native_;
  std::vector<std::pair<std::string, std::string>> placed_;
  bool refused_ = false;  // the last write_file was refused
  bool failed_restart_ = false;
};

// HKEY_LOCAL_MACHINE in memory, held as the text of a registry export.
class MemoryRegistry : public rt::Registry {
 public:
  // Replaces the whole registry with an export's text (which may be broken).
  void load(std::string_view export_text) { data_ = rt::RegistryExport::parse(export_text); }

  bool read(std::string_view key, std::string_view value_name, std::string& value) override {
    auto data = data_.string_value(key, value_name);
    if (!data) return false;
    value = std::move(*data);
    return true;
  }
  bool write(std::string_view key, std::string_view value_name, std::string_view value) override {
    return data_.set_string_value(key, value_name, value);
  }
  std::vector<std::string> value_names(std::string_view key) override {
    return data_.value_names(key);
  }

 private:
  rt::RegistryExport data_ = rt::RegistryExport::parse("");
};

}  // namespace testing_support
