#include "standin/engine/login_statements.h"

#include <algorithm>

#include "standin/engine/password_policy.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/text_util.h"
#include "standin/engine/values.h"

namespace standin::internal {

namespace {

// 15151: what SQL Server answers both for a principal that is not there and for one the caller
// may not touch, so that a caller learns nothing about principals it has no rights on.
Message missing_or_denied(std::string_view action, std::string_view kind, std::string_view name) {
  return make_message(15151, 16,
                      "Cannot " + std::string(action) + " the " + std::string(kind) + " '" +
                          std::string(name) +
                          "', because it does not exist or you do not have permission.");
}

class LoginChange {
 public:
  LoginChange(const LoginStatement& statement, ExecContext& context)
      : statement_(statement),
        context_(context),
        server_(context.server),
        catalog_(context.server.catalog) {}

  void run() {
    switch (statement_.kind) {
      case LoginStatement::Kind::Create:
        create();
        break;
      case LoginStatement::Kind::Alter:
        alter();
        break;
      case LoginStatement::Kind::Drop:
        drop();
        break;
    }
    server_.persist();
  }

 private:
  // ALTER ANY LOGIN comes with securityadmin (and sysadmin).
  bool may_alter_any_login() const {
    const Login* caller = catalog_.find_login(context_.session.login);
    return caller != nullptr && (caller->in_role("sysadmin") || caller->in_role("securityadmin"));
  }
  bool caller_is_sysadmin() const { return server_.is_sysadmin(context_.session.login); }

  // CHECK_EXPIRATION needs CHECK_POLICY, and MUST_CHANGE needs both.
  void check_policy_options(const Login& login) const {
    if (login.check_expiration && !login.check_policy)
      fail(make_message(15122, 16,
                        "The CHECK_EXPIRATION option cannot be used when CHECK_POLICY is OFF."));
    if (statement_.must_change && !(login.check_policy && login.check_expiration))
      fail(make_message(15128, 16,
                        "The CHECK_POLICY and CHECK_EXPIRATION options cannot be turned OFF when "
                        "MUST_CHANGE is ON."));
  }

  void set_password(Login& login) const {
    if (!statement_.password) return;
    if (statement_.hashed) {
      // A hash from another server: the stand-in cannot learn the password from it, so the
      // login keeps a password nobody can type.
      login.password = "\x01hashed:" + to_hex(std::get<Bytes>(*statement_.password).data);
      return;
    }
    const std::string& password = std::get<std::string>(*statement_.password);
    if (login.check_policy) enforce_password_policy(server_, login.name, password);
    login.password = password;
  }

  void set_default_database(Login& login) const {
    // The documentation does not say that CREATE or ALTER LOGIN checks the database; a login
    // whose default database is missing fails later, at login (4064). The stand-in keeps the
    // name as given, spelt as the database is when there is one.
    if (!statement_.default_database) return;
    const Database* database = catalog_.find_database(*statement_.default_database);
    login.default_database = database ? database->name : *statement_.default_database;
  }

  void create() {
    const std::string& name = statement_.login;
    if (!may_alter_any_login()) fail(msg::no_permission_for_action());
    bool has_backslash = name.find('\\') != std::string::npos;
    if (statement_.from_windows && !has_backslash)
      fail(make_message(15407, 16,
                        "'" + name +
                            "' is not a valid Windows NT name. Give the complete name: "
                            "<domain\\username>."));
    if (!statement_.from_windows && has_backslash)
      fail(make_message(15006, 16,
                        "'" + name +
                            "' is not a valid name because it contains invalid "
                            "characters."));
    if (catalog_.find_login(name) != nullptr) fail(msg::principal_exists(name));

    Login login;
    login.name = name;
    login.windows = statement_.from_windows;
    set_default_database(login);
    if (login.windows) {
      login.sid = new_windows_sid();
    } else {
      login.check_policy = statement_.check_policy.value_or(true);
      login.check_expiration = statement_.check_expiration.value_or(false);
      check_policy_options(login);
      login.sid = statement_.sid.value_or(new_login_sid());
      if (login.sid.size() != 16)
        fail(make_message(15419, 16, "Supplied parameter sid should be binary(16)."));
      if (catalog_.find_login_by_sid(login.sid) != nullptr)
        fail(make_message(15433, 16, "Supplied parameter sid is in use."));
      set_password(login);
    }
    catalog_.logins.push_back(std::move(login));
  }

  // Whether the caller may make this change. Without ALTER ANY LOGIN a login may change its own
  // password (giving the old one), default database and language; a sysadmin's login needs
  // CONTROL SERVER, which only sysadmin has here.
  bool may_alter(const Login& target) const {
    if (target.in_role("sysadmin") && !caller_is_sysadmin()) return false;
    if (may_alter_any_login()) return true;
    if (!iequals(target.name, context_.session.login)) return false;
    bool only_own_settings = !statement_.enable && !statement_.new_name &&
                             !statement_.check_policy && !statement_.check_expiration &&
                             !statement_.must_change;
    bool password_with_old = !statement_.password || statement_.old_password.has_value();
    return only_own_settings && password_with_old;
  }

  void alter() {
    Login* login = catalog_.find_login(statement_.login);
    if (login == nullptr || !may_alter(*login))
      fail(missing_or_denied("alter", "login", statement_.login));
    if (statement_.old_password && *statement_.old_password != login->password)
      // Documented only as "the current password"; a wrong one is refused like a missing right.
      fail(missing_or_denied("alter", "login", statement_.login));
    if (login->windows) {
      for (auto [given, option] :
           {std::pair{statement_.password.has_value(), "PASSWORD"},
            std::pair{statement_.check_policy.has_value(), "CHECK_POLICY"},
            std::pair{statement_.check_expiration.has_value(), "CHECK_EXPIRATION"}})
        if (given)
          fail(make_message(
              15080, 16, std::string("Cannot use parameter ") + option + " for a Windows login."));
    }
    Login changed = *login;
    if (statement_.enable) changed.disabled = !*statement_.enable;
    if (statement_.check_policy) {
      changed.check_policy = *statement_.check_policy;
      // Turning the policy on turns expiration on unless the statement says otherwise; turning
      // it off turns expiration off.
      changed.check_expiration = statement_.check_expiration.value_or(changed.check_policy);
    } else if (statement_.check_expiration) {
      changed.check_expiration = *statement_.check_expiration;
    }
    check_policy_options(changed);
    if (statement_.new_name) {
      // SQL Server lets sa be renamed; the stand-in knows sa by its name (its password comes
      // from the command line at every start), so it refuses as for other changes to sa.
      if (iequals(login->name, "sa") && !iequals(*statement_.new_name, "sa"))
        fail(msg::special_principal(login->name));
      const Login* other = catalog_.find_login(*statement_.new_name);
      if (other != nullptr && other != login) fail(msg::principal_exists(*statement_.new_name));
      if (statement_.new_name->find('\\') != std::string::npos && !login->windows)
        fail(make_message(15006, 16,
                          "'" + *statement_.new_name +
                              "' is not a valid name because it contains invalid characters."));
      changed.name = *statement_.new_name;
    }
    set_default_database(changed);
    set_password(changed);
    *login = std::move(changed);
  }

  void drop() {
    const std::string& name = statement_.login;
    Login* login = catalog_.find_login(name);
    if (login == nullptr || !may_alter_any_login() ||
        (login->in_role("sysadmin") && !caller_is_sysadmin()))
      fail(missing_or_denied("drop", "login", name));
    if (iequals(login->name, "sa")) fail(msg::special_principal(login->name));
    if (server_.login_connected(login->name)) fail(msg::login_in_use(name));
    std::vector<std::string> owned = catalog_.databases_owned_by(login->sid);
    if (!owned.empty()) fail(msg::login_owns_databases(login->name, owned));
    catalog_.logins.erase(catalog_.logins.begin() + (login - catalog_.logins.data()));
  }

  const LoginStatement& statement_;
  ExecContext& context_;
  ServerState& server_;
  Catalog& catalog_;
};

}  // namespace

void run_login_statement(const LoginStatement& statement, ExecContext& context) {
  LoginChange(statement, context).run();
}

void run_server_role_statement(const ServerRoleStatement& statement, ExecContext& context) {
  ServerState& server = context.server;
  // ALTER SERVER ROLE came with SQL Server 2012; older servers do not know the statement (their
  // exact answer is not documented: a syntax error at ROLE is the most likely).
  if (server.options.release < Release::v2012)
    fail(msg::syntax_error_near("ROLE"), ErrorScope::Batch);
  const Login* caller = server.catalog.find_login(context.session.login);
  bool sysadmin = caller != nullptr && caller->in_role("sysadmin");
  // A member of a fixed role may add others to it; sysadmin only a sysadmin.
  bool allowed = sysadmin || (caller != nullptr && !iequals(statement.role, "sysadmin") &&
                              caller->in_role(statement.role));
  if (!is_fixed_server_role(statement.role) || !allowed)
    fail(missing_or_denied("alter", "server role", statement.role));
  Login* member = server.catalog.find_login(statement.member);
  if (member == nullptr)
    fail(missing_or_denied(statement.add ? "add" : "drop", "principal", statement.member));
  auto& roles = member->server_roles;
  auto found = std::find_if(roles.begin(), roles.end(),
                            [&](const std::string& each) { return iequals(each, statement.role); });
  if (statement.add && found == roles.end()) roles.push_back(to_lower_ascii(statement.role));
  if (!statement.add && found != roles.end()) {
    if (iequals(member->name, "sa")) fail(msg::special_principal(member->name));
    roles.erase(found);
  }
  server.persist();
}

}  // namespace standin::internal
