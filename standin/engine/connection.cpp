#include "standin/engine/connection.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "standin/engine/backup_restore.h"
#include "standin/engine/database_statements.h"
#include "standin/engine/evaluator.h"
#include "standin/engine/faults.h"
#include "standin/engine/login_statements.h"
#include "standin/engine/parser.h"
#include "standin/engine/query.h"
#include "standin/engine/server_files.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/table_statements.h"
#include "standin/engine/text_util.h"
#include "standin/engine/values.h"

namespace standin::internal {

namespace {

void send(const ResultSet& result, Output& out) {
  out.columns(result.columns);
  for (const auto& row : result.rows) out.row(row);
}

// A drop rule on a RESTORE DATABASE: the client goes away once the restore has reported half
// of its progress (at once when it reports none), as when a connection breaks in the middle.
class CutOffAtHalf final : public Output {
 public:
  CutOffAtHalf(Output& out, bool reports_progress) : out_(out), gone_(!reports_progress) {}

  void message(const Message& message) override {
    out_.message(message);
    if (message.number == kPercentProcessed && std::atoi(message.text.c_str()) >= 50) gone_ = true;
  }
  void columns(const std::vector<Column>& columns) override { out_.columns(columns); }
  void row(const std::vector<Value>& values) override { out_.row(values); }
  void done(bool error, std::optional<std::int64_t> row_count) override {
    out_.done(error, row_count);
  }
  void database_changed(const std::string& old_name, const std::string& new_name) override {
    out_.database_changed(old_name, new_name);
  }
  void flush() override { out_.flush(); }
  bool client_gone() override { return gone_ || out_.client_gone(); }

 private:
  static constexpr int kPercentProcessed = 3211;
  Output& out_;
  bool gone_;
};

}  // namespace

bool is_sql_procedure(std::string_view name) {
  return name == "sp_executesql" || name == "sp_prepare" || name == "sp_execute" ||
         name == "sp_prepexec" || name == "sp_unprepare";
}

std::string procedure_short_name(const ObjectName& name, const Catalog& catalog) {
  const auto& parts = name.parts;
  std::size_t n = parts.size();
  if (n >= 2 && !parts[n - 2].empty() && !iequals(parts[n - 2], "dbo") &&
      !iequals(parts[n - 2], "sys"))
    return {};
  if (n >= 3 && !parts[n - 3].empty() && catalog.find_database(parts[n - 3]) == nullptr) return {};
  if (n >= 4) return {};
  return to_lower_ascii(parts.back());
}

ConnectionImpl::ConnectionImpl(std::shared_ptr<ServerState> server, SessionState session)
    : server_(std::move(server)), session_(std::move(session)) {}

ConnectionImpl::~ConnectionImpl() {
  std::lock_guard lock(server_->mutex);
  server_->processes.erase(session_.spid);
  // A session's application locks go with it, whatever owned them.
  server_->application_locks.release_all(session_.spid);
  server_->application_lock_released.notify_all();
}

ExecContext ConnectionImpl::context(const Batch* batch) {
  if (batch == nullptr) return ExecContext{*server_, session_};
  return ExecContext{*server_, session_, batch->variables, batch->declared};
}

std::optional<std::int64_t> ConnectionImpl::row_count(std::int64_t rows) const {
  if (session_.nocount) return std::nullopt;
  return rows;
}

void ConnectionImpl::execute_batch(std::string_view sql, Output& out) {
  Parameters variables;
  run_text(sql, variables, out);
}

bool ConnectionImpl::run_text(std::string_view sql, Parameters& variables, Output& out) {
  std::vector<Statement> statements;
  try {
    statements = parse_batch(sql, session_.quoted_identifier);
  } catch (const StatementFailure& failure) {
    for (const auto& message : failure.messages) out.message(message);
    session_.last_error = failure.messages.empty() ? 0 : failure.messages.front().number;
    out.done(true, std::nullopt);
    return false;
  } catch (const std::exception& problem) {
    out.message(msg::server_problem(std::string("The stand-in could not read this batch: ") +
                                    problem.what()));
    out.done(true, std::nullopt);
    return false;
  }
  if (statements.empty()) {
    out.done(false, std::nullopt);
    return true;
  }
  DeclaredTypes declared;
  Batch batch{sql, &variables, &declared};
  bool ok = true;
  for (auto& statement : statements) {
    Outcome outcome = run_statement(statement, batch, out);
    if (outcome != Outcome::Ok) ok = false;
    if (outcome == Outcome::StopBatch) break;
  }
  return ok;
}

bool ConnectionImpl::apply_faults(std::string_view text, const Statement* statement, int line,
                                  Output& out) {
  FaultRules rules = read_fault_rules(faults_path(server_->root));
  if (!rules.problem.empty()) {
    Message problem = msg::server_problem(rules.problem);
    problem.line = line;
    out.message(problem);
    out.done(true, std::nullopt);
    return false;
  }
  const FaultRule* rule = matching_rule(rules, text);
  if (rule == nullptr) return true;
  // A RESTORE DATABASE is held, or loses its client, once it has begun (restore_database.cpp).
  const auto* restore =
      statement != nullptr ? std::get_if<RestoreStatement>(&statement->body) : nullptr;
  const bool restores_database =
      restore != nullptr && restore->kind == RestoreStatement::Kind::Database;
  switch (rule->action) {
    case FaultRule::Action::Fail: {
      Message message = make_message(rule->number, rule->severity, rule->text);
      message.line = line;
      out.message(message);
      session_.last_error = rule->number;
      out.done(true, std::nullopt);
      if (rule->severity >= 20) {
        out.flush();
        throw DropConnection{};
      }
      return false;
    }
    case FaultRule::Action::Delay:
      if (restores_database) {
        restore_fault_ = RestoreFault{rule->milliseconds, std::string(text), false};
      } else {
        hold(rule->milliseconds, text, out);
      }
      return true;
    case FaultRule::Action::Drop:
      if (restores_database) {
        restore_fault_ = RestoreFault{0, std::string(text), true};
        return true;
      }
      out.flush();
      throw DropConnection{};
  }
  return true;
}

void ConnectionImpl::hold(int milliseconds, std::string_view text, Output& out) {
  write_file_atomically(held_mark_path(server_->root), text);
  held_mark_ = true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (auto now = std::chrono::steady_clock::now(); now < until;
       now = std::chrono::steady_clock::now()) {
    if (out.client_gone()) throw DropConnection{};
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(20)));
  }
}

void ConnectionImpl::clear_held_mark() {
  if (!held_mark_) return;
  held_mark_ = false;
  std::error_code ignored;
  std::filesystem::remove(held_mark_path(server_->root), ignored);
}

ConnectionImpl::Outcome ConnectionImpl::run_statement(Statement& statement, const Batch& batch,
                                                      Output& out) {
  std::string_view text = batch.text.substr(statement.begin, statement.end - statement.begin);
  int line = line_of(batch.text, statement.begin);
  // Once the statement is over, whatever became of it, it is no longer held.
  struct HeldMarkGuard {
    ConnectionImpl& connection;
    ~HeldMarkGuard() {
      connection.restore_fault_.reset();
      connection.clear_held_mark();
    }
  } held_guard{*this};
  if (!apply_faults(text, &statement, line, out)) return Outcome::Failed;
  try {
    Outcome outcome = execute(statement, batch, out);
    if (outcome == Outcome::Ok) session_.last_error = 0;
    return outcome;
  } catch (StatementFailure& failure) {
    for (auto& message : failure.messages) {
      if (message.procedure.empty()) message.line = line;
      out.message(message);
    }
    for (const auto& message : failure.messages) {
      if (message.severity > 10) {
        session_.last_error = message.number;
        break;
      }
    }
    out.done(true, std::nullopt);
    return failure.scope == ErrorScope::Batch ? Outcome::StopBatch : Outcome::Failed;
  } catch (const std::exception& problem) {
    // Nothing a client sends may bring the server down; report and go on.
    Message message = msg::server_problem(std::string("The stand-in failed on this statement: ") +
                                          problem.what());
    message.line = line;
    out.message(message);
    out.done(true, std::nullopt);
    return Outcome::StopBatch;
  }
}

ConnectionImpl::Outcome ConnectionImpl::execute(Statement& statement, const Batch& batch,
                                                Output& out) {
  auto& body = statement.body;
  if (auto* branch = std::get_if<IfStatement>(&body)) return run_if(*branch, batch, out);
  if (auto* block = std::get_if<BlockStatement>(&body)) return run_block(*block, batch, out);
  if (auto* exec = std::get_if<ExecStatement>(&body)) return run_exec(*exec, batch, out);
  begin_implicit_transaction(statement);
  ExecContext ctx = context(&batch);

  if (auto* select = std::get_if<SelectStatement>(&body)) {
    ResultSet result;
    {
      std::lock_guard lock(server_->mutex);
      result = run_select(*select, ctx);
    }
    send(result, out);
    session_.rowcount = static_cast<std::int64_t>(result.rows.size());
    out.done(false, row_count(session_.rowcount));
    return Outcome::Ok;
  }
  if (std::holds_alternative<InsertStatement>(body) ||
      std::holds_alternative<UpdateStatement>(body) ||
      std::holds_alternative<DeleteStatement>(body)) {
    std::int64_t rows = 0;
    {
      std::lock_guard lock(server_->mutex);
      if (auto* insert = std::get_if<InsertStatement>(&body)) rows = insert_rows(*insert, ctx);
      if (auto* update = std::get_if<UpdateStatement>(&body)) rows = update_rows(*update, ctx);
      if (auto* remove = std::get_if<DeleteStatement>(&body)) rows = delete_rows(*remove, ctx);
    }
    session_.rowcount = rows;
    out.done(false, row_count(rows));
    return Outcome::Ok;
  }
  if (auto* restore_statement = std::get_if<RestoreStatement>(&body)) {
    std::optional<RestoreFault> fault = std::exchange(restore_fault_, std::nullopt);
    std::function<void()> hold_it;
    if (fault && fault->hold_milliseconds > 0)
      hold_it = [&] { hold(fault->hold_milliseconds, fault->text, out); };
    CutOffAtHalf cut_off(out, restore_statement->stats.has_value());
    std::optional<ResultSet> result;
    try {
      result = restore(*restore_statement, ctx, fault && fault->cut_off ? cut_off : out, hold_it);
    } catch (const StatementFailure&) {
      // A drop rule closes the connection whatever the restore would have answered.
      if (fault && fault->cut_off) throw DropConnection{};
      throw;
    }
    if (fault && fault->cut_off) throw DropConnection{};
    if (result) send(*result, out);
    out.done(false,
             result ? row_count(static_cast<std::int64_t>(result->rows.size())) : std::nullopt);
    return Outcome::Ok;
  }
  if (auto* use = std::get_if<UseStatement>(&body)) {
    std::string old_name = session_.database;
    std::string new_name;
    {
      std::lock_guard lock(server_->mutex);
      new_name = use_database(use->database, ctx);
    }
    out.database_changed(old_name, new_name);
    out.message(msg::database_context(new_name));
    out.done(false, std::nullopt);
    return Outcome::Ok;
  }
  if (auto* declaration = std::get_if<DeclareStatement>(&body)) {
    declare(*declaration, batch);
    out.done(false, std::nullopt);
    return Outcome::Ok;
  }
  if (auto* assignment = std::get_if<SetVariableStatement>(&body)) {
    Value value;
    {
      std::lock_guard lock(server_->mutex);
      value = evaluate(assignment->value, Scope{}, ctx);
    }
    assign(assignment->name, std::move(value), batch);
    out.done(false, std::nullopt);
    return Outcome::Ok;
  }
  if (auto* print = std::get_if<PrintStatement>(&body)) {
    Value value;
    {
      std::lock_guard lock(server_->mutex);
      value = evaluate(print->value, Scope{}, ctx);
    }
    out.message(make_message(0, 0, value_text(value)));
    out.done(false, std::nullopt);
    return Outcome::Ok;
  }
  if (auto* set = std::get_if<SetStatement>(&body)) {
    apply_set(*set);
  } else if (auto* transaction = std::get_if<TransactionStatement>(&body)) {
    apply_transaction(*transaction);
  } else if (auto* backup = std::get_if<BackupStatement>(&body)) {
    backup_database(*backup, ctx, out);
  } else {
    std::lock_guard lock(server_->mutex);
    if (auto* create = std::get_if<CreateTableStatement>(&body)) create_table(*create, ctx);
    if (auto* drop = std::get_if<DropTableStatement>(&body)) drop_tables(*drop, ctx);
    if (auto* create = std::get_if<CreateDatabaseStatement>(&body)) create_database(*create, ctx);
    if (auto* drop = std::get_if<DropDatabaseStatement>(&body)) drop_databases(*drop, ctx);
    if (auto* login = std::get_if<LoginStatement>(&body)) run_login_statement(*login, ctx);
    if (auto* role = std::get_if<ServerRoleStatement>(&body)) run_server_role_statement(*role, ctx);
  }
  out.done(false, std::nullopt);
  return Outcome::Ok;
}

ConnectionImpl::Outcome ConnectionImpl::run_if(IfStatement& statement, const Batch& batch,
                                               Output& out) {
  bool condition = false;
  {
    std::lock_guard lock(server_->mutex);
    ExecContext ctx = context(&batch);
    condition = holds(statement.condition, Scope{}, ctx);
  }
  auto& branch = condition ? statement.then_branch : statement.else_branch;
  if (branch.empty()) {
    out.done(false, std::nullopt);
    return Outcome::Ok;
  }
  return run_statement(branch.front(), batch, out);
}

ConnectionImpl::Outcome ConnectionImpl::run_block(BlockStatement& block, const Batch& batch,
                                                  Output& out) {
  if (block.statements.empty()) {
    out.done(false, std::nullopt);
    return Outcome::Ok;
  }
  Outcome result = Outcome::Ok;
  for (auto& statement : block.statements) {
    Outcome outcome = run_statement(statement, batch, out);
    if (outcome != Outcome::Ok) result = outcome;
    if (outcome == Outcome::StopBatch) break;
  }
  return result;
}

ConnectionImpl::Outcome ConnectionImpl::run_exec(ExecStatement& exec, const Batch& batch,
                                                 Output& out) {
  std::vector<ProcedureArgumentValue> arguments;
  {
    std::lock_guard lock(server_->mutex);
    ExecContext ctx = context(&batch);
    for (const auto& argument : exec.arguments) {
      if (argument.output && (!argument.value || argument.value->kind != Expr::Kind::Variable))
        fail(make_message(179, 15,
                          "Cannot use the OUTPUT option when passing a constant to a stored "
                          "procedure."),
             ErrorScope::Batch);
      ProcedureArgumentValue value{to_lower_ascii(argument.name), std::nullopt, argument.output};
      if (argument.value) value.value = evaluate(*argument.value, Scope{}, ctx);
      arguments.push_back(std::move(value));
    }
  }
  std::vector<ReturnedValue> outputs;
  CallResult result = call_procedure(exec.procedure, arguments, out, &outputs);
  // OUTPUT values go to the variables passed for them, the status to its variable.
  for (const auto& output : outputs) {
    if (output.argument && exec.arguments[*output.argument].output)
      assign(exec.arguments[*output.argument].value->parts[0], output.parameter.value, batch);
  }
  if (!exec.status_variable.empty())
    assign(exec.status_variable, std::int64_t{result.status}, batch);
  return result.outcome;
}

void ConnectionImpl::declare(const DeclareStatement& declaration, const Batch& batch) {
  for (const auto& variable : declaration.variables) {
    std::string key = to_lower_ascii(variable.name);
    if (batch.declared->count(key) != 0 || batch.variables->count(key) != 0)
      fail(make_message(134, 15,
                        "The variable name '" + variable.name +
                            "' has already been declared. Variable names must be unique within a "
                            "query batch or stored procedure."),
           ErrorScope::Batch);
    Value value;
    if (variable.value) {
      std::lock_guard lock(server_->mutex);
      ExecContext ctx = context(&batch);
      value = evaluate(*variable.value, Scope{}, ctx);
    }
    (*batch.declared)[key] = variable.type;
    (*batch.variables)[key] = cast_value(value, variable.type);
  }
}

void ConnectionImpl::assign(const std::string& variable, Value value, const Batch& batch) {
  std::string key = to_lower_ascii(variable);
  if (batch.variables->count(key) == 0) fail(msg::undeclared_variable(variable), ErrorScope::Batch);
  auto declared = batch.declared->find(key);
  if (declared != batch.declared->end()) value = cast_value(value, declared->second);
  (*batch.variables)[key] = std::move(value);
}

ConnectionImpl::CallResult ConnectionImpl::call_procedure(
    const ObjectName& procedure, const std::vector<ProcedureArgumentValue>& arguments, Output& out,
    std::vector<ReturnedValue>* captured) {
  std::string name;
  {
    std::lock_guard lock(server_->mutex);
    name = procedure_short_name(procedure, server_->catalog);
  }
  if (name == "sp_getapplock" || name == "sp_releaseapplock")
    return call_application_lock_procedure(name, arguments, out);
  if (is_sql_procedure(name)) {
    std::vector<ReturnedValue> outputs;
    bool ok = run_sql_procedure(name, arguments, out, outputs);
    out.return_status(ok ? 0 : 1);
    for (auto& output : outputs) {
      if (captured != nullptr) {
        captured->push_back(std::move(output));
      } else {
        out.return_value(output.parameter);
      }
    }
    out.done(!ok, std::nullopt);
    return {ok ? Outcome::Ok : Outcome::Failed, ok ? 0 : 1};
  }
  auto known = system_procedure_named(name);
  if (!known) fail(msg::procedure_missing(procedure.text()));
  std::optional<ResultSet> result;
  std::vector<RpcParameter> outputs;
  try {
    std::lock_guard lock(server_->mutex);
    ExecContext ctx = context();
    result = run_system_procedure(*known, arguments, ctx, outputs);
  } catch (const StatementFailure& failure) {
    for (const auto& message : failure.messages) {  // they carry the procedure's name and line
      out.message(message);
      if (message.severity > 10) session_.last_error = message.number;
    }
    out.return_status(1);
    out.done(true, std::nullopt);
    return {Outcome::Failed, 1};
  }
  if (result) send(*result, out);
  out.return_status(0);
  for (auto& output : outputs) {
    if (captured != nullptr) {
      auto argument = argument_for_output(name, output.name, arguments);
      captured->push_back({std::move(output), argument});
    } else {
      out.return_value(output);
    }
  }
  out.done(false,
           result ? row_count(static_cast<std::int64_t>(result->rows.size())) : std::nullopt);
  return {Outcome::Ok, 0};
}

void ConnectionImpl::apply_set(const SetStatement& set) {
  for (const auto& option : set.options) {
    if (set.on) {
      bool on = *set.on;
      if (option == "QUOTED_IDENTIFIER") session_.quoted_identifier = on;
      if (option == "ANSI_NULLS") session_.ansi_nulls = on;
      if (option == "NOCOUNT") session_.nocount = on;
      if (option == "IMPLICIT_TRANSACTIONS") session_.implicit_transactions = on;
      if (option == "ANSI_DEFAULTS") {
        session_.quoted_identifier = on;
        session_.ansi_nulls = on;
        session_.implicit_transactions = on;
      }
    } else if (option == "TEXTSIZE" && std::holds_alternative<std::int64_t>(set.setting)) {
      std::int64_t size = std::get<std::int64_t>(set.setting);
      session_.textsize = size <= 0 ? 4096 : size;
    } else if (option == "LANGUAGE") {
      session_.language = value_text(set.setting);
    }
  }
}

void ConnectionImpl::apply_transaction(const TransactionStatement& statement) {
  // Locks the transaction owned go when it ends, committed or rolled back.
  struct EndOfTransaction {
    ConnectionImpl& connection;
    bool was_open;
    ~EndOfTransaction() {
      if (!was_open || connection.session_.trancount > 0) return;
      std::lock_guard lock(connection.server_->mutex);
      connection.server_->application_locks.release_all(connection.session_.spid,
                                                        LockOwner::Transaction);
      connection.server_->application_lock_released.notify_all();
    }
  } end_of_transaction{*this, session_.trancount > 0};
  switch (statement.kind) {
    case TransactionStatement::Kind::Begin:
      ++session_.trancount;
      break;
    case TransactionStatement::Kind::Commit:
      if (session_.trancount == 0) fail(msg::commit_without_begin());
      --session_.trancount;
      break;
    case TransactionStatement::Kind::Rollback:
      if (session_.trancount == 0) fail(msg::rollback_without_begin());
      session_.trancount = 0;  // nothing is undone: the stand-in keeps no transaction log
      break;
    case TransactionStatement::Kind::Save:
      if (session_.trancount == 0)
        fail(make_message(628, 16,
                          "Cannot issue SAVE TRANSACTION when there is no active transaction."));
      break;
  }
}

void ConnectionImpl::begin_implicit_transaction(const Statement& statement) {
  if (!session_.implicit_transactions || session_.trancount > 0) return;
  const auto& body = statement.body;
  const auto* select = std::get_if<SelectStatement>(&body);
  const auto* transaction = std::get_if<TransactionStatement>(&body);
  bool opens = (select != nullptr && !select->from.empty()) ||
               std::holds_alternative<InsertStatement>(body) ||
               std::holds_alternative<UpdateStatement>(body) ||
               std::holds_alternative<DeleteStatement>(body) ||
               std::holds_alternative<CreateTableStatement>(body) ||
               std::holds_alternative<DropTableStatement>(body) ||
               (transaction != nullptr && transaction->kind == TransactionStatement::Kind::Begin);
  if (opens) session_.trancount = 1;
}

}  // namespace standin::internal
