// One client connection: runs batches and RPC requests statement by statement, applying the
// faults file before each, and answers on the caller's Output.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/engine/ast.h"
#include "standin/engine/engine.h"
#include "standin/engine/procedures.h"
#include "standin/engine/server_state.h"

namespace standin::internal {

// sp_executesql and its kin, which the connection runs itself since they run SQL text.
bool is_sql_procedure(std::string_view name);
// The procedure a (possibly qualified) name calls, in lower case; empty when the qualifiers
// cannot name a system procedure.
std::string procedure_short_name(const ObjectName& name, const Catalog& catalog);

class ConnectionImpl final : public Connection {
 public:
  // The caller has entered the connection in server->processes.
  ConnectionImpl(std::shared_ptr<ServerState> server, SessionState session);
  ~ConnectionImpl() override;
  ConnectionImpl(const ConnectionImpl&) = delete;
  ConnectionImpl& operator=(const ConnectionImpl&) = delete;

  int spid() const override { return session_.spid; }
  std::string current_database() const override { return session_.database; }
  void execute_batch(std::string_view sql, Output& out) override;
  void execute_rpc(std::string_view procedure, const std::vector<RpcParameter>& parameters,
                   Output& out) override;

 private:
  enum class Outcome { Ok, Failed, StopBatch };
  struct Batch {
    std::string_view text;
    // The parameters of sp_executesql and the variables the batch DECLAREs, which SET and
    // OUTPUT arguments change; the declared types of the latter.
    Parameters* variables;
    DeclaredTypes* declared;
  };
  struct Prepared {
    std::string text;
    std::string declaration;
  };
  // An OUTPUT value a call hands back, with the argument of the call it went in by (by name
  // or by position), when there is one.
  struct ReturnedValue {
    RpcParameter parameter;
    std::optional<std::size_t> argument;
  };

  bool run_text(std::string_view sql, Parameters& variables,
                Output& out);  // false: something failed
  Outcome run_statement(Statement& statement, const Batch& batch, Output& out);
  bool apply_faults(std::string_view text, const Statement* statement, int line, Output& out);
  // Holds a statement for a delay rule, ending early (DropConnection) when the client goes
  // away: the statement then never runs, as SQL Server rolls back one whose connection broke.
  void hold(int milliseconds, std::string_view text, Output& out);
  void clear_held_mark();
  Outcome execute(Statement& statement, const Batch& batch, Output& out);
  Outcome run_if(IfStatement& statement, const Batch& batch, Output& out);
  Outcome run_block(BlockStatement& block, const Batch& batch, Output& out);
  Outcome run_exec(ExecStatement& exec, const Batch& batch, Output& out);
  struct CallResult {
    Outcome outcome = Outcome::Ok;
    int status = 0;  // the procedure's return status
  };
  // A procedure call, from EXEC or RPC: its results, return_status(), OUTPUT values, done().
  // With `captured`, the OUTPUT values go there instead of to `out` (an EXEC in a batch).
  CallResult call_procedure(const ObjectName& procedure,
                            const std::vector<ProcedureArgumentValue>& arguments, Output& out,
                            std::vector<ReturnedValue>* captured = nullptr);
  // sp_getapplock and sp_releaseapplock, which wait without the server mutex; their status
  // is the procedure's own (0 granted, 1 granted after waiting, -1 timed out, -3 deadlock
  // victim, -999 refused).
  // (connection_application_locks.cpp)
  int get_application_lock(const std::vector<ProcedureArgumentValue>& arguments, Output& out);
  int release_application_lock(const std::vector<ProcedureArgumentValue>& arguments, Output& out);
  int wait_for_application_lock(const ApplicationLockKey& key, LockOwner owner, LockMode mode,
                                std::int64_t timeout_milliseconds, Output& out);
  CallResult call_application_lock_procedure(const std::string& name,
                                             const std::vector<ProcedureArgumentValue>& arguments,
                                             Output& out);
  void declare(const DeclareStatement& declare, const Batch& batch);
  void assign(const std::string& variable, Value value, const Batch& batch);
  void apply_set(const SetStatement& set);
  void apply_transaction(const TransactionStatement& statement);
  void begin_implicit_transaction(const Statement& statement);

  // sp_executesql, sp_prepare, sp_execute, sp_prepexec, sp_unprepare. Returns false when a
  // statement inside failed; OUTPUT values go to `outputs`.
  // (connection_rpc.cpp)
  bool run_sql_procedure(const std::string& procedure,
                         const std::vector<ProcedureArgumentValue>& arguments, Output& out,
                         std::vector<ReturnedValue>& outputs);
  // Runs `text` with the parameters `declaration` declares, bound to the arguments at
  // `values` (indexes into `arguments`).
  bool execute_with_parameters(const std::string& procedure, const std::string& text,
                               const std::string& declaration,
                               const std::vector<ProcedureArgumentValue>& arguments,
                               const std::vector<std::size_t>& values, Output& out,
                               std::vector<ReturnedValue>& outputs);

  ExecContext context(const Batch* batch = nullptr);
  std::optional<std::int64_t> row_count(std::int64_t rows) const;

  std::shared_ptr<ServerState> server_;
  SessionState session_;
  // What the faults file asks of the next RESTORE DATABASE: a hold once it has begun, or to
  // lose its client half way (a drop rule).
  struct RestoreFault {
    int hold_milliseconds = 0;
    std::string text;
    bool cut_off = false;
  };
  std::optional<RestoreFault> restore_fault_;
  bool held_mark_ = false;  // ROOT/.standin/held names a statement of this connection
  std::map<std::int64_t, Prepared> prepared_;
  std::int64_t next_handle_ = 1;
};

}  // namespace standin::internal
