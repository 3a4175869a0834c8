// A scripted Engine for the protocol tests: it answers a handful of test commands instead of
// SQL, records what reached it, and can hold a statement until the test releases it.
//
// Batches:  "SELECT 1" one INT row | "ROWS n" n NVARCHAR rows of 40 characters each |
//           "TWO" an INFO statement, then "SELECT 1" | "FAIL" error 208 |
//           "USE name" database change | "ECHO text" the text as one row | "SPID" |
//           "DROP" DropConnection | "THROW" std::runtime_error |
//           "PROGRESS" INFO, flush(), wait for release(), then SELECT 1 |
//           "PERCENT" the same with "10 percent processed." (3211) |
//           "WAIT" wait for release(), then SELECT 1 | anything else: one empty done().
// RPCs:     sp_executesql returns its values (parameters after the first two) as one row;
//           "sp_double" returns @value * 2 through the OUTPUT parameter @result;
//           any other procedure returns its parameter values as one row.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "standin/engine/engine.h"

namespace tdstest {

class FakeEngine : public standin::Engine {
 public:
  std::string sa_password = "Sa-Passw0rd!";

  std::unique_ptr<standin::Connection> login(const LoginRequest& request,
                                             standin::Message& failure) override;
  std::string server_name() const override { return "STANDIN"; }
  std::string version_text() const override {
    return "Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64)";
  }

  // What reached the engine, in order.
  std::vector<LoginRequest> logins() const;
  std::vector<std::string> batches() const;
  struct Call {
    std::string procedure;
    std::vector<standin::RpcParameter> parameters;
  };
  std::vector<Call> calls() const;

  // Lets statements waiting in PROGRESS or WAIT go on; waits give up by themselves after 10 s.
  void release();
  // Blocks (at most 10 s) until a statement is waiting; true if one is.
  bool wait_until_waiting();

  // Used by the connections.
  void record_batch(std::string sql);
  void record_call(Call call);
  void wait_for_release();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<LoginRequest> logins_;
  std::vector<std::string> batches_;
  std::vector<Call> calls_;
  int next_spid_ = 51;
  int waiting_ = 0;
  bool released_ = false;
};

}  // namespace tdstest
