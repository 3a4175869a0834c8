// What all connections of one engine share: the catalog, the list of live connections
// (sysprocesses) and the root that stands for the server machine's drives. One mutex guards
// the catalog and the connection list; nothing holds it while it waits or while output goes
// to a client.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "standin/engine/application_locks.h"
#include "standin/engine/ast.h"
#include "standin/engine/catalog.h"
#include "standin/engine/disk_space.h"
#include "standin/engine/server_registry.h"

namespace standin::internal {

struct ProcessInfo {
  int spid = 0;
  std::string login;
  std::string database;  // current database
  std::string host;
  std::string program;
  std::string login_time;  // "2019-09-24 13:48:23.000"
};

class ServerState {
 public:
  ServerState(std::filesystem::path root, Catalog catalog, EngineOptions options = {});

  std::mutex mutex;
  const std::filesystem::path root;
  Catalog catalog;
  std::map<int, ProcessInfo> processes;
  const EngineOptions options;  // the kind of server it plays
  const std::string machine_name;
  const std::string server_name;  // @@SERVERNAME: "MACHINE" or "MACHINE\INSTANCE"
  const std::string version_text;
  // The mode the server started with; a LoginMode written since counts from the next start.
  bool windows_authentication_only = false;  // set once before any connection
  ServerRegistry registry;                   // changed only through replace_registry
  // The kind of server and machine it plays; set once before any connection.
  Release release = Release::v2019;
  std::optional<std::int64_t> database_cap_mb;  // the largest data size of a database
  std::int64_t model_mb = 8;                    // the model database's primary file
  MachineDisks disks;
  // Table files whose end has been checked since the server started (table_store.cpp).
  std::set<std::string> checked_tables;
  ApplicationLocks application_locks;
  // Notified whenever an application lock is given back or a waiting request gives up.
  std::condition_variable application_lock_released;

  // Writes the catalog; throws StatementFailure when it cannot. Hold the mutex.
  void persist() const;
  // Saves `updated` and then holds it; throws StatementFailure, the registry unchanged, when
  // it cannot be saved. Hold the mutex.
  void replace_registry(ServerRegistry updated);
  int allocate_spid() const;  // the lowest spid from 51 on that no connection holds
  // Connections whose current database is `database`, not counting `except_spid`.
  int connections_using(std::string_view database, int except_spid) const;
  bool login_connected(std::string_view login) const;
  bool is_sysadmin(std::string_view login) const;
  // Metadata visibility: without ALTER ANY LOGIN (sysadmin and securityadmin have it) a login
  // sees its own login and the system one (sa), not the others.
  bool login_visible_to(std::string_view caller, const Login& login) const;
  std::optional<std::filesystem::path> map_path(std::string_view windows_path) const;
};

// What a statement runs with: the server, its own connection's settings and, inside
// sp_executesql and prepared statements, the parameter values.
struct SessionState {
  int spid = 0;
  std::string login;
  std::string database;
  bool quoted_identifier = false;
  bool ansi_nulls = true;
  bool nocount = false;
  bool implicit_transactions = false;
  int trancount = 0;
  std::int64_t textsize = 2147483647;
  std::string language = "us_english";
  std::int64_t rowcount = 0;  // @@ROWCOUNT
  int last_error = 0;         // @@ERROR
};

using Parameters = std::map<std::string, Value>;        // by lower-case name, "@p1"
using DeclaredTypes = std::map<std::string, TypeName>;  // of DECLAREd variables, by the same

struct ExecContext {
  ServerState& server;
  SessionState& session;
  const Parameters* parameters = nullptr;
  const DeclaredTypes* declared = nullptr;
};

}  // namespace standin::internal
