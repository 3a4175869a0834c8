#include "standin/engine/engine.h"

#include <cctype>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "standin/engine/catalog_store.h"
#include "standin/engine/connection.h"
#include "standin/engine/database_limits.h"
#include "standin/engine/server_files.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/server_state.h"
#include "standin/engine/table_store.h"
#include "standin/engine/text_util.h"

namespace standin {

namespace {

using namespace internal;

class EngineImpl final : public Engine {
 public:
  explicit EngineImpl(std::shared_ptr<ServerState> server) : server_(std::move(server)) {}

  std::unique_ptr<Connection> login(const LoginRequest& request, Message& failure) override {
    std::vector<Message> failures;
    auto connection = login_with_messages(request, failures);
    if (!connection && !failures.empty()) failure = failures.front();
    return connection;
  }

  std::unique_ptr<Connection> login_with_messages(const LoginRequest& request,
                                                  std::vector<Message>& failures) override {
    std::lock_guard lock(server_->mutex);
    const Login* login = server_->catalog.find_login(request.user);
    if (login == nullptr || !admits(*login, request)) {
      failures.push_back(msg::login_failed(request.user));
      return nullptr;
    }
    const Database* database = nullptr;
    if (request.database.empty()) {
      database = server_->catalog.find_database(login->default_database);
      if (database != nullptr && database->restoring) database = nullptr;
      if (database == nullptr) failures.push_back(msg::cannot_open_default_database());
    } else {
      database = server_->catalog.find_database(request.database);
      if (database != nullptr && database->restoring) database = nullptr;
      if (database == nullptr) failures.push_back(msg::cannot_open_database(request.database));
    }
    if (database == nullptr) {
      failures.push_back(msg::login_failed(request.user));
      return nullptr;
    }

    SessionState session;
    session.spid = server_->allocate_spid();
    session.login = login->name;
    session.database = database->name;
    // The ODBC flag of the login turns the ANSI defaults on, QUOTED_IDENTIFIER among them.
    session.quoted_identifier = request.ansi_defaults;
    session.ansi_nulls = request.ansi_defaults;
    server_->processes[session.spid] = {session.spid, login->name,     database->name,
                                        request.host, request.program, datetime_now()};
    return std::make_unique<ConnectionImpl>(server_, std::move(session));
  }

  std::string server_name() const override { return server_->server_name; }
  std::string version_text() const override { return server_->version_text; }

 private:
  // Whether the login may use this way in. The client hears only 18456; why goes to the
  // server's log, as SQL Server writes it to its error log.
  bool admits(const Login& login, const LoginRequest& request) const {
    if (login.disabled) {
      log_refusal(18470, 1, login.name, "The account is disabled.");
      return false;
    }
    if (request.integrated) return login.windows;  // the TDS side checked the password
    if (login.windows) return false;               // no SQL password opens a Windows login
    if (server_->windows_authentication_only) {
      log_refusal(18456, 58, login.name,
                  "An attempt to login using SQL authentication failed. Server is configured "
                  "for Windows authentication only.");
      return false;
    }
    return login.password == request.password;
  }

  static void log_refusal(int number, int state, const std::string& user, const char* reason) {
    std::fprintf(stderr,
                 "standin: Error: %d, Severity: 14, State: %d. Login failed for user "
                 "'%s'. Reason: %s\n",
                 number, state, user.c_str(), reason);
  }

  std::shared_ptr<ServerState> server_;
};

void make_folder(const std::filesystem::path& root, std::string_view windows_path) {
  if (auto path = map_server_path(windows_path, root)) {
    std::error_code ignored;
    std::filesystem::create_directories(*path, ignored);
  }
}

// The Windows accounts the server was started with are sysadmin logins (setup's "Specify SQL
// Server administrators"); they keep their identifier from one start to the next.
void add_windows_logins(Catalog& catalog, const std::vector<WindowsLogin>& accounts) {
  for (const auto& account : accounts) {
    Login* login = catalog.find_login(account.name);
    if (login == nullptr) {
      Login added;
      added.name = account.name;
      added.sid = new_windows_sid();
      added.windows = true;
      catalog.logins.push_back(std::move(added));
      login = &catalog.logins.back();
    }
    if (!login->in_role("sysadmin")) login->server_roles.push_back("sysadmin");
  }
}

}  // namespace

std::unique_ptr<Engine> make_engine(const std::filesystem::path& root,
                                    const std::string& sa_password, const EngineOptions& options) {
  std::filesystem::path absolute_root = std::filesystem::absolute(root).lexically_normal();
  if (!absolute_root.has_filename() && absolute_root != absolute_root.root_path())
    absolute_root = absolute_root.parent_path();  // "dir/" and "dir" are the same root
  std::filesystem::create_directories(absolute_root / ".standin");
  Catalog catalog = load_catalog(absolute_root, sa_password);

  // sa always has the password the server was started with, and stays sysadmin.
  if (Login* sa = catalog.find_login("sa")) {
    sa->password = sa_password;
    sa->sid = std::string(kSaSid);
    if (!sa->in_role("sysadmin")) sa->server_roles.push_back("sysadmin");
  } else {
    catalog.logins.push_back({"sa", sa_password, "master", {"sysadmin"}, std::string(kSaSid)});
  }
  if (Login* sa = catalog.find_login("sa")) sa->disabled = options.sa_disabled;
  add_windows_logins(catalog, options.windows_logins);
  // tempdb starts empty at every server start, as SQL Server rebuilds it.
  if (Database* tempdb = catalog.find_database("tempdb")) {
    tempdb->tables.clear();
    std::error_code ignored;
    std::filesystem::remove_all(storage_folder(absolute_root, *tempdb), ignored);
  }
  remove_unused_storage(absolute_root, catalog);

  make_folder(absolute_root, kDefaultDataFolder);
  make_folder(absolute_root, kDefaultBackupFolder);
  std::string problem = save_catalog(catalog, absolute_root);
  if (!problem.empty())
    throw std::runtime_error("The stand-in cannot save its catalog: " + problem);
  auto server = std::make_shared<ServerState>(absolute_root, std::move(catalog), options);
  server->registry = ServerRegistry::load(absolute_root);
  server->windows_authentication_only =
      starts_windows_authentication_only(server->registry, options);
  apply_machine_options(*server, options);
  return std::make_unique<EngineImpl>(std::move(server));
}

}  // namespace standin
