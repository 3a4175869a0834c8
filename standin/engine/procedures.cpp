#include "standin/engine/procedures.h"

#include <algorithm>
#include <filesystem>

#include "standin/engine/password_policy.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/server_registry.h"
#include "standin/engine/text_util.h"
#include "standin/engine/values.h"

namespace standin::internal {

namespace {

struct ProcedureSignature {
  const char* name;
  std::vector<std::string> parameters;
};

const std::vector<ProcedureSignature>& procedures() {
  static const std::vector<ProcedureSignature> signatures = {
      {"sp_addlogin", {"@loginame", "@passwd", "@defdb", "@deflanguage", "@sid", "@encryptopt"}},
      {"sp_droplogin", {"@loginame"}},
      {"sp_addsrvrolemember", {"@loginame", "@rolename"}},
      {"sp_dropsrvrolemember", {"@loginame", "@rolename"}},
      {"sp_defaultdb", {"@loginame", "@defdb"}},
      {"sp_password", {"@old", "@new", "@loginame"}},
      {"sp_who", {"@loginame"}},
      {"sp_changedbowner", {"@loginame", "@map"}},
      {"xp_fileexist", {"@filename", "@file_exists"}},
      {"xp_fixeddrives", {}},
      {"xp_instance_regread", {"@rootkey", "@key", "@value_name", "@value"}},
      {"xp_instance_regwrite", {"@rootkey", "@key", "@value_name", "@type", "@value"}},
  };
  return signatures;
}

// A required text argument; NULL or missing answers 201.
std::string required(const std::string& procedure, const std::vector<std::string>& parameters,
                     const std::vector<std::optional<Value>>& values, std::size_t index) {
  if (!values[index] || is_null(*values[index]))
    fail(msg::parameter_missing(procedure, parameters[index]));
  return value_text(*values[index]);
}

std::optional<std::string> optional_text(const std::vector<std::optional<Value>>& values,
                                         std::size_t index) {
  if (!values[index] || is_null(*values[index])) return std::nullopt;
  return value_text(*values[index]);
}

class ProcedureCall {
 public:
  ProcedureCall(const ProcedureSignature& signature, std::vector<std::optional<Value>> values,
                std::vector<bool> outputs, ExecContext& context)
      : signature_(signature),
        values_(std::move(values)),
        output_(std::move(outputs)),
        context_(context),
        catalog_(context.server.catalog) {}

  std::vector<RpcParameter> returned;  // values of OUTPUT parameters

  std::optional<ResultSet> run() {
    const std::string name = signature_.name;
    if (name == "sp_changedbowner") change_database_owner();
    if (name == "xp_fileexist") return file_exists();
    if (name == "xp_fixeddrives") return fixed_drives();
    if (name == "xp_instance_regread") return registry_read();
    if (name == "xp_instance_regwrite") registry_write();
    if (name == "sp_addlogin") add_login();
    if (name == "sp_droplogin") drop_login();
    if (name == "sp_addsrvrolemember") change_role(true);
    if (name == "sp_dropsrvrolemember") change_role(false);
    if (name == "sp_defaultdb") default_database();
    if (name == "sp_password") password();
    if (name == "sp_who") return who();
    return std::nullopt;
  }

 private:
  std::string arg(std::size_t index) {
    return required(signature_.name, signature_.parameters, values_, index);
  }

  bool caller_in(std::string_view role) const {
    const Login* login = catalog_.find_login(context_.session.login);
    return login != nullptr && (login->in_role("sysadmin") || login->in_role(role));
  }

  // The extended procedures that reach the machine are not granted to public on SQL Server
  // 2005 and later: a login that is not sysadmin is refused as for any procedure it may not
  // run.
  void require_sysadmin() const {
    if (!caller_in("sysadmin"))
      fail(make_message(229, 14,
                        "The EXECUTE permission was denied on the object '" +
                            std::string(signature_.name) +
                            "', database 'mssqlsystemresource', schema 'sys'.",
                        5));
  }

  void outside_transaction() const {
    if (context_.session.trancount > 0) fail(msg::procedure_in_transaction(signature_.name));
  }

  void add_login() {
    std::string login = optional_text(values_, 0).value_or("");
    if (!caller_in("securityadmin")) fail(msg::no_permission_for_action());
    outside_transaction();
    if (trim_blanks(login).empty() || login.find('\\') != std::string::npos)
      fail(msg::not_a_valid_login(login));
    if (catalog_.find_login(login) != nullptr) fail(msg::principal_exists(login));
    std::string database = optional_text(values_, 2).value_or("master");
    const Database* found = catalog_.find_database(database);
    if (found == nullptr) fail(msg::no_such_database_for_login(database));
    // @sid is a varbinary(16) parameter: a longer value loses its end on the way in, and
    // what arrives must be exactly 16 bytes.
    std::string sid = optional_text(values_, 4).value_or(new_login_sid());
    if (sid.size() > 16) sid.resize(16);
    if (sid.size() != 16)
      fail(make_message(15419, 16, "Supplied parameter sid should be binary(16)."));
    if (catalog_.find_login_by_sid(sid) != nullptr)
      fail(make_message(15433, 16, "Supplied parameter sid is in use."));
    // sp_addlogin runs CREATE LOGIN, whose CHECK_POLICY is ON unless it says otherwise.
    std::string password = optional_text(values_, 1).value_or("");
    enforce_password_policy(context_.server, login, password);
    Login added{login, password, found->name, {}, std::move(sid)};
    added.check_policy = true;
    catalog_.logins.push_back(std::move(added));
    context_.server.persist();
  }

  void drop_login() {
    std::string login = arg(0);
    if (!caller_in("securityadmin")) fail(msg::no_permission_for_action());
    outside_transaction();
    Login* entry = catalog_.find_login(login);
    if (entry == nullptr) fail(msg::not_a_valid_login(login));
    if (iequals(entry->name, "sa")) fail(msg::special_principal(entry->name));
    if (context_.server.login_connected(entry->name)) fail(msg::login_in_use(login));
    std::vector<std::string> owned = catalog_.databases_owned_by(entry->sid);
    if (!owned.empty()) fail(msg::login_owns_databases(entry->name, owned));
    catalog_.logins.erase(catalog_.logins.begin() + (entry - catalog_.logins.data()));
    context_.server.persist();
  }

  void change_role(bool add) {
    std::string login = arg(0);
    std::string role = arg(1);
    if (!caller_in("sysadmin")) fail(msg::no_permission_for_action());
    if (!is_fixed_server_role(role)) fail(msg::not_a_server_role(role));
    Login* entry = catalog_.find_login(login);
    if (entry == nullptr) fail(msg::not_a_valid_login(login));
    auto& roles = entry->server_roles;
    auto found = std::find_if(roles.begin(), roles.end(),
                              [&](const std::string& each) { return iequals(each, role); });
    if (add && found == roles.end()) roles.push_back(to_lower_ascii(role));
    if (!add && found != roles.end()) {
      if (iequals(entry->name, "sa")) fail(msg::special_principal(entry->name));
      roles.erase(found);
    }
    context_.server.persist();
  }

  void default_database() {
    std::string login = arg(0);
    std::string database = arg(1);
    bool own = iequals(login, context_.session.login);
    if (!own && !caller_in("securityadmin")) fail(msg::no_permission_for_action());
    Login* entry = catalog_.find_login(login);
    if (entry == nullptr) fail(msg::not_a_valid_login(login));
    const Database* found = catalog_.find_database(database);
    if (found == nullptr) fail(msg::no_such_database_for_login(database));
    entry->default_database = found->name;
    context_.server.persist();
  }

  void password() {
    std::string login = optional_text(values_, 2).value_or(context_.session.login);
    std::optional<std::string> old_password = optional_text(values_, 0);
    bool own = iequals(login, context_.session.login);
    if (!own && !caller_in("securityadmin")) fail(msg::no_permission_for_action());
    Login* entry = catalog_.find_login(login);
    if (entry == nullptr) fail(msg::not_a_valid_login(login));
    if (own && !caller_in("securityadmin") && old_password.value_or("") != entry->password)
      fail(make_message(
          15211, 16, "Old (current) password incorrect for user. The password was not changed."));
    std::string new_password = optional_text(values_, 1).value_or("");
    if (entry->check_policy) enforce_password_policy(context_.server, entry->name, new_password);
    entry->password = new_password;
    context_.server.persist();
  }

  // Makes a login the owner of the current database.
  void change_database_owner() {
    std::string login = arg(0);
    Database* database = catalog_.find_database(context_.session.database);
    const Login* caller = catalog_.find_login(context_.session.login);
    bool owner = database != nullptr && caller != nullptr && database->owner_sid == caller->sid;
    if (!owner && !caller_in("sysadmin")) fail(msg::no_permission_for_action());
    outside_transaction();
    if (database == nullptr || iequals(database->name, "master") ||
        iequals(database->name, "model") || iequals(database->name, "tempdb"))
      fail(make_message(15109, 16,
                        "Cannot change the owner of the master, model, tempdb or distribution "
                        "database."));
    const Login* entry = catalog_.find_login(login);
    if (entry == nullptr) fail(msg::not_a_valid_login(login));
    database->owner_sid = entry->sid;
    context_.server.persist();
  }

  // Whether a path on the server's machine names a file, a folder, and whether its folder is
  // there. With an OUTPUT parameter it answers only whether the file exists, there.
  std::optional<ResultSet> file_exists() {
    require_sysadmin();  // the procedure is undocumented
    std::optional<std::string> path = optional_text(values_, 0);
    if (!path)
      fail(make_message(22027, 15,
                        "Usage:  EXECUTE xp_fileexist <filename> [, <file_exists INT> OUTPUT]"));
    std::int64_t file = 0, folder = 0, parent = 0;
    std::string trimmed = *path;
    while (trimmed.size() > 3 && (trimmed.back() == '\\' || trimmed.back() == '/'))
      trimmed.pop_back();
    if (auto mapped = context_.server.map_path(trimmed)) {
      std::error_code error;
      auto status = std::filesystem::status(*mapped, error);
      file = std::filesystem::is_regular_file(status) ? 1 : 0;
      folder = std::filesystem::is_directory(status) ? 1 : 0;
      bool drive_root = *mapped == context_.server.root;
      parent = drive_root || std::filesystem::is_directory(mapped->parent_path(), error) ? 1 : 0;
    }
    if (output_.size() > 1 && output_[1]) {
      returned.push_back({"@file_exists", file, true});
      return std::nullopt;
    }
    ResultSet result;
    result.columns = {{"File Exists", Column::Type::Int, 0, false},
                      {"File is a Directory", Column::Type::Int, 0, false},
                      {"Parent Directory Exists", Column::Type::Int, 0, false}};
    result.rows.push_back({file, folder, parent});
    return result;
  }

  // The machine's drives and the MB free on each.
  ResultSet fixed_drives() {
    ResultSet result;
    result.columns = {{"drive", Column::Type::Char, 1, false},
                      {"MB free", Column::Type::Int, 0, false}};
    for (const auto& [letter, mb] : context_.server.disks.fixed_drives(catalog_))
      result.rows.push_back({std::string(1, letter), mb});
    return result;
  }

  // Microsoft does not document the registry procedures; they take their arguments by
  // position, as SSMS sends them: EXEC xp_instance_regwrite N'HKEY_LOCAL_MACHINE',
  // N'Software\Microsoft\MSSQLServer\MSSQLServer', N'LoginMode', REG_DWORD, 2. The key names
  // the default instance's old place; the instance's own key is where the value lives.
  std::string registry_key() const {
    auto root_key = optional_text(values_, 0);
    auto key = optional_text(values_, 1);
    auto name = optional_text(values_, 2);
    if (!root_key || !key || !name)
      fail(make_message(22027, 15,
                        "Usage:  EXECUTE " + std::string(signature_.name) +
                            " <rootkey>, <key>, <value_name> [, ...]"));
    return instance_key(*root_key, *key, context_.server.options.release,
                        context_.server.options.instance_name);
  }

  // A value that is not there answers no row, or NULL through the OUTPUT parameter.
  std::optional<ResultSet> registry_read() {
    require_sysadmin();
    std::string key = registry_key();
    auto found = context_.server.registry.read(key, value_text(*values_[2]));
    if (output_.size() > 3 && output_[3]) {
      returned.push_back({"@value", found ? found->data : Value{}, true});
      return std::nullopt;
    }
    bool number = found && std::holds_alternative<std::int64_t>(found->data);
    ResultSet result;
    result.columns = {{"Value", Column::Type::NVarChar, 256, false},
                      number ? Column{"Data", Column::Type::Int, 0, true}
                             : Column{"Data", Column::Type::NVarChar, 4000, true}};
    if (found) result.rows.push_back({value_text(*values_[2]), found->data});
    return result;
  }

  void registry_write() {
    require_sysadmin();
    std::string key = registry_key();
    std::string type = to_upper_ascii(optional_text(values_, 3).value_or(""));
    std::optional<Value> data = values_[4];
    auto* number = data ? std::get_if<std::int64_t>(&*data) : nullptr;
    bool dword = type == "REG_DWORD" && number != nullptr && *number >= 0 && *number <= 0xFFFFFFFF;
    bool text = type == "REG_SZ" && data && !is_null(*data);
    if (!dword && !text)
      fail(make_message(22027, 15,
                        "Usage:  EXECUTE xp_instance_regwrite <rootkey>, <key>, <value_name>, "
                        "<type: REG_DWORD or REG_SZ>, <value>"));
    ServerRegistry updated = context_.server.registry;
    updated.write(key, value_text(*values_[2]), {type, dword ? *data : Value(value_text(*data))});
    context_.server.replace_registry(std::move(updated));
  }

  ResultSet who() {
    ResultSet result;
    result.columns = {{"spid", Column::Type::Int, 0, false},
                      {"status", Column::Type::NVarChar, 30, false},
                      {"loginame", Column::Type::NVarChar, 128, false},
                      {"hostname", Column::Type::NVarChar, 128, false},
                      {"blk", Column::Type::NVarChar, 5, false},
                      {"dbname", Column::Type::NVarChar, 128, true},
                      {"cmd", Column::Type::NVarChar, 16, false}};
    std::optional<std::string> only = optional_text(values_, 0);
    // Without VIEW SERVER STATE (sysadmin has it) a login sees its own session only.
    bool all = context_.server.is_sysadmin(context_.session.login);
    for (const auto& [spid, process] : context_.server.processes) {
      if (only && !iequals(*only, process.login)) continue;
      if (!all && spid != context_.session.spid) continue;
      bool self = spid == context_.session.spid;
      result.rows.push_back({std::int64_t{spid}, std::string(self ? "runnable" : "sleeping"),
                             process.login, process.host, std::string("0"), process.database,
                             std::string(self ? "SELECT" : "AWAITING COMMAND")});
    }
    return result;
  }

  const ProcedureSignature& signature_;
  std::vector<std::optional<Value>> values_;
  std::vector<bool> output_;  // by parameter: passed as OUTPUT
  ExecContext& context_;
  Catalog& catalog_;
};

}  // namespace

std::optional<std::string> system_procedure_named(std::string_view name) {
  for (const auto& signature : procedures())
    if (iequals(signature.name, name)) return std::string(signature.name);
  return std::nullopt;
}

std::optional<std::size_t> argument_for_output(
    const std::string& procedure, const std::string& parameter,
    const std::vector<ProcedureArgumentValue>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i)
    if (iequals(arguments[i].name, parameter)) return i;
  for (const auto& signature : procedures()) {
    if (signature.name != procedure) continue;
    for (std::size_t p = 0; p < signature.parameters.size(); ++p) {
      if (!iequals(signature.parameters[p], parameter)) continue;
      // Positional arguments come first.
      if (p < arguments.size() && arguments[p].name.empty()) return p;
    }
  }
  return std::nullopt;
}

std::vector<std::optional<Value>> bind_procedure_arguments(
    const std::string& procedure, const std::vector<std::string>& parameters,
    const std::vector<ProcedureArgumentValue>& arguments) {
  std::vector<std::optional<Value>> values(parameters.size());
  std::size_t position = 0;
  for (const auto& argument : arguments) {
    std::size_t index = 0;
    if (argument.name.empty()) {
      if (position >= parameters.size()) fail(msg::too_many_arguments(procedure));
      index = position++;
    } else {
      auto found = std::find_if(
          parameters.begin(), parameters.end(),
          [&](const std::string& parameter) { return iequals(parameter, argument.name); });
      if (found == parameters.end()) fail(msg::not_a_parameter(argument.name, procedure));
      index = static_cast<std::size_t>(found - parameters.begin());
    }
    values[index] = argument.value;
  }
  return values;
}

std::optional<ResultSet> run_system_procedure(const std::string& procedure,
                                              const std::vector<ProcedureArgumentValue>& arguments,
                                              ExecContext& context,
                                              std::vector<RpcParameter>& outputs) {
  for (const auto& signature : procedures()) {
    if (signature.name != procedure) continue;
    try {
      // Which parameters came as OUTPUT: the same binding, applied to flags.
      std::vector<ProcedureArgumentValue> flags = arguments;
      for (auto& flag : flags) flag.value = Value(std::int64_t{flag.output ? 1 : 0});
      std::vector<bool> output;
      for (const auto& value : bind_procedure_arguments(procedure, signature.parameters, flags))
        output.push_back(value && std::get<std::int64_t>(*value) == 1);
      ProcedureCall call(signature,
                         bind_procedure_arguments(procedure, signature.parameters, arguments),
                         std::move(output), context);
      auto result = call.run();
      for (auto& value : call.returned) outputs.push_back(std::move(value));
      return result;
    } catch (StatementFailure& failure) {
      for (auto& message : failure.messages) {
        message.procedure = procedure;
        message.line = 1;
      }
      throw;
    }
  }
  fail(msg::procedure_missing(procedure));
}

}  // namespace standin::internal
