#include "tests/standin_server/fake_engine.h"

#include <chrono>
#include <stdexcept>

namespace tdstest {
namespace {

using standin::Column;
using standin::Message;
using standin::Output;
using standin::RpcParameter;
using standin::Value;

constexpr auto kWaitLimit = std::chrono::seconds(10);

void select_one(Output& out) {
  out.columns({Column{"", Column::Type::Int, 0, false}});
  out.row({std::int64_t{1}});
  out.done(false, 1);
}

void values_as_row(const std::vector<RpcParameter>& parameters, std::size_t first, Output& out) {
  std::vector<Column> columns;
  std::vector<Value> row;
  for (std::size_t i = first; i < parameters.size(); ++i) {
    bool is_int = std::holds_alternative<std::int64_t>(parameters[i].value);
    columns.push_back(
        Column{parameters[i].name, is_int ? Column::Type::Int : Column::Type::NVarChar, 200, true});
    row.push_back(parameters[i].value);
  }
  out.columns(columns);
  out.row(row);
  out.done(false, 1);
}

class FakeConnection : public standin::Connection {
 public:
  FakeConnection(FakeEngine& engine, int spid, std::string database)
      : engine_(engine), spid_(spid), database_(std::move(database)) {}

  int spid() const override { return spid_; }
  std::string current_database() const override { return database_; }

  void execute_batch(std::string_view sql_view, Output& out) override {
    std::string sql(sql_view);
    engine_.record_batch(sql);
    // Command-line clients end their statements with a newline.
    while (!sql.empty() && (sql.back() == '\n' || sql.back() == '\r' || sql.back() == ' '))
      sql.pop_back();
    if (sql == "SELECT 1") {
      select_one(out);
    } else if (sql.rfind("ROWS ", 0) == 0) {
      int count = std::stoi(sql.substr(5));
      out.columns({Column{"text", Column::Type::NVarChar, 100, false}});
      for (int i = 0; i < count; ++i) {
        std::string text = "row " + std::to_string(i);
        out.row({text + std::string(40 - text.size(), '.')});
      }
      out.done(false, count);
    } else if (sql == "TWO") {
      out.message(Message{0, 0, 1, "first statement", "", 1});
      out.done(false, std::nullopt);
      select_one(out);
    } else if (sql == "FAIL") {
      out.message(Message{208, 16, 1, "Invalid object name 'nowhere'.", "", 3});
      out.done(true, std::nullopt);
    } else if (sql.rfind("USE ", 0) == 0) {
      std::string old_name = database_;
      database_ = sql.substr(4);
      out.database_changed(old_name, database_);
      out.message(Message{5701, 0, 1, "Changed database context to '" + database_ + "'.", "", 1});
      out.done(false, std::nullopt);
    } else if (sql.rfind("ECHO ", 0) == 0) {
      out.columns({Column{"echo", Column::Type::NVarChar, 200, true}});
      out.row({sql.substr(5)});
      out.done(false, 1);
    } else if (sql == "SPID") {
      out.columns({Column{"spid", Column::Type::Int, 0, false}});
      out.row({std::int64_t{spid_}});
      out.done(false, 1);
    } else if (sql == "DROP") {
      throw standin::DropConnection{};
    } else if (sql == "THROW") {
      throw std::runtime_error("engine trouble");
    } else if (sql == "PROGRESS") {
      out.message(Message{0, 0, 1, "working", "", 1});
      out.flush();
      engine_.wait_for_release();
      select_one(out);
    } else if (sql == "PERCENT") {
      out.message(Message{3211, 10, 1, "10 percent processed.", "", 1});
      out.flush();
      engine_.wait_for_release();
      select_one(out);
    } else if (sql == "WAIT") {
      engine_.wait_for_release();
      select_one(out);
    } else {
      out.done(false, std::nullopt);
    }
  }

  void execute_rpc(std::string_view procedure, const std::vector<RpcParameter>& parameters,
                   Output& out) override {
    engine_.record_call({std::string(procedure), parameters});
    if (procedure == "sp_double") {
      const auto* value =
          parameters.empty() ? nullptr : std::get_if<std::int64_t>(&parameters[0].value);
      out.return_status(0);
      out.return_value(RpcParameter{"@result", std::int64_t{value ? *value * 2 : 0}, true});
      out.done(false, std::nullopt);
      return;
    }
    values_as_row(parameters, procedure == "sp_executesql" ? 2 : 0, out);
    out.return_status(0);
    out.done(false, std::nullopt);
  }

 private:
  FakeEngine& engine_;
  int spid_;
  std::string database_;
};

}  // namespace

std::unique_ptr<standin::Connection> FakeEngine::login(const LoginRequest& request,
                                                       standin::Message& failure) {
  std::lock_guard lock(mutex_);
  logins_.push_back(request);
  if (request.user != "sa" || request.password != sa_password) {
    failure = Message{18456, 14, 1, "Login failed for user '" + request.user + "'.", "", 1};
    return nullptr;
  }
  return std::make_unique<FakeConnection>(*this, next_spid_++,
                                          request.database.empty() ? "master" : request.database);
}

std::vector<standin::Engine::LoginRequest> FakeEngine::logins() const {
  std::lock_guard lock(mutex_);
  return logins_;
}

std::vector<std::string> FakeEngine::batches() const {
  std::lock_guard lock(mutex_);
  return batches_;
}

std::vector<FakeEngine::Call> FakeEngine::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakeEngine::record_batch(std::string sql) {
  std::lock_guard lock(mutex_);
  batches_.push_back(std::move(sql));
}

void FakeEngine::record_call(Call call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

void FakeEngine::release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

bool FakeEngine::wait_until_waiting() {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kWaitLimit, [this] { return waiting_ > 0; });
}

void FakeEngine::wait_for_release() {
  std::unique_lock lock(mutex_);
  ++waiting_;
  changed_.notify_all();
  changed_.wait_for(lock, kWaitLimit, [this] { return released_; });
  --waiting_;
}

}  // namespace tdstest
