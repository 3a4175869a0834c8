// Built-in functions and @@ variables that clients and tests ask for.
#include <algorithm>

#include "standin/engine/catalog.h"
#include "standin/engine/evaluator.h"
#include "standin/engine/release.h"
#include "standin/engine/server_identity.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/text_util.h"
#include "standin/engine/values.h"

namespace standin::internal {

namespace {

using Args = std::vector<Value>;

void expect_arguments(const Expr& call, const Args& args, std::size_t least, std::size_t most) {
  if (args.size() < least || args.size() > most) {
    fail(make_message(174, 15,
                      "The " + to_lower_ascii(call.parts[0]) + " function requires " +
                          std::to_string(least) + " argument(s)."),
         ErrorScope::Batch);
  }
}

Value text_or_null(const std::string* text) {
  if (text == nullptr) return std::monostate{};
  return *text;
}

std::string user_name(ExecContext& context) {
  return context.server.is_sysadmin(context.session.login) ? "dbo" : context.session.login;
}

Value server_property(const std::string& property, ExecContext& context) {
  std::string name = to_lower_ascii(property);
  const ServerState& server = context.server;
  const Release release = server.options.release;
  const ReleaseInfo& info = release_info(release);
  const EditionInfo edition = edition_info(release, server.options.edition);
  // ProductMajorVersion and ProductMinorVersion came with 2012, ProductBuild with 2014: older
  // servers answer NULL, as for any property they do not know.
  if (name == "productversion") return product_version_text(release);
  if (name == "productmajorversion" && release >= Release::v2012) return std::to_string(info.major);
  if (name == "productminorversion" && release >= Release::v2012) return std::to_string(info.minor);
  if (name == "productbuild" && release >= Release::v2014) return std::to_string(info.build);
  if (name == "productlevel") return std::string(info.product_level);
  if (name == "edition") return std::string(edition.name);
  if (name == "engineedition") return std::int64_t{edition.engine_edition};
  if (name == "editionid") return edition.edition_id;
  if (name == "instancename") {
    if (server.options.instance_name.empty()) return std::monostate{};
    return server.options.instance_name;
  }
  if (name == "machinename" || name == "computernamephysicalnetbios") return server.machine_name;
  if (name == "servername") return server.server_name;
  if (name == "collation") return std::string("Chinese_PRC_CI_AS");
  if (name == "isintegratedsecurityonly")
    return std::int64_t{server.windows_authentication_only ? 1 : 0};
  if (name == "isclustered" || name == "issingleuser") return std::int64_t{0};
  // The default folders are properties from 2012 on, the backup folder from 2019 on.
  bool folders = release >= Release::v2012;
  if (name == "instancedefaultdatapath" && folders) return std::string(kDefaultDataFolder) + "\\";
  if (name == "instancedefaultlogpath" && folders) return std::string(kDefaultDataFolder) + "\\";
  if (name == "instancedefaultbackuppath" && release >= Release::v2019)
    return std::string(kDefaultBackupFolder);
  return std::monostate{};
}

Value database_property(const Value& database, const std::string& property, ExecContext& context) {
  const Database* found = context.server.catalog.find_database(value_text(database));
  if (found == nullptr) return std::monostate{};
  std::string name = to_lower_ascii(property);
  if (name == "status") return std::string(found->restoring ? "RESTORING" : "ONLINE");
  if (name == "useraccess") return std::string("MULTI_USER");
  if (name == "updateability") return std::string("READ_WRITE");
  if (name == "recovery") return std::string("FULL");
  if (name == "collation") return std::string("Chinese_PRC_CI_AS");
  return std::monostate{};
}

Value object_id(const std::string& name, ExecContext& context) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = name.find('.', start);
    std::string part =
        name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (part.size() >= 2 && part.front() == '[' && part.back() == ']')
      part = part.substr(1, part.size() - 2);
    parts.push_back(part);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  std::string database = parts.size() >= 3 ? parts[parts.size() - 3] : context.session.database;
  if (!parts.back().empty() && parts.back()[0] == '#') database = "tempdb";
  const Database* owner = context.server.catalog.find_database(database);
  if (owner == nullptr) return std::monostate{};
  const Table* table = owner->find_table(parts.back());
  if (table == nullptr) return std::monostate{};
  return std::int64_t{table->object_id};
}

// APPLOCK_MODE(principal, resource, owner): the mode the caller's owner holds in the current
// database; APPLOCK_TEST(principal, resource, mode, owner): 1 when it could have it now.
Value application_lock_function(const Expr& call, const Args& args, ExecContext& context) {
  const bool test = call.parts[0] == "APPLOCK_TEST";
  expect_arguments(call, args, test ? 4 : 3, test ? 4 : 3);
  if (std::any_of(args.begin(), args.end(), is_null))
    fail(make_message(1228, 16,
                      "An invalid parameter \"NULL\" was passed to the application lock function "
                      "or procedure."));
  std::string owner_text = value_text(args.back());
  std::optional<LockOwner> owner = lock_owner_named(owner_text);
  if (!owner)
    fail(make_message(
        1226, 16,
        "An invalid application lock owner was passed to " + to_upper_ascii(call.parts[0]) + "."));
  ApplicationLockKey key;
  const Database* database = context.server.catalog.find_database(context.session.database);
  key.database_id = database != nullptr ? database->dbid : 0;
  key.principal = to_lower_ascii(value_text(args[0]));
  key.resource = value_text(args[1]);
  const ApplicationLocks& locks = context.server.application_locks;
  if (!test) return lock_mode_name(locks.held_mode(key, context.session.spid, *owner));
  std::optional<LockMode> mode = requestable_lock_mode(value_text(args[2]));
  if (!mode)
    fail(make_message(1225, 16, "An invalid application lock mode was passed to APPLOCK_TEST."));
  return std::int64_t{locks.grantable(key, context.session.spid, *owner, *mode) ? 1 : 0};
}

}  // namespace

Value call_function(const Expr& call, const Args& args, ExecContext& context) {
  const std::string& name = call.parts[0];
  Catalog& catalog = context.server.catalog;
  SessionState& session = context.session;

  if (name == "DB_NAME") {
    expect_arguments(call, args, 0, 1);
    if (args.empty()) return session.database;
    if (is_null(args[0])) return std::monostate{};
    const Database* database = catalog.find_database(static_cast<int>(value_integer(args[0])));
    return text_or_null(database ? &database->name : nullptr);
  }
  if (name == "DB_ID") {
    expect_arguments(call, args, 0, 1);
    const Database* database =
        catalog.find_database(args.empty() ? session.database : value_text(args[0]));
    if (database == nullptr) return std::monostate{};
    return std::int64_t{database->dbid};
  }
  if (name == "SERVERPROPERTY") {
    expect_arguments(call, args, 1, 1);
    return server_property(value_text(args[0]), context);
  }
  if (name == "DATABASEPROPERTYEX") {
    expect_arguments(call, args, 2, 2);
    return database_property(args[0], value_text(args[1]), context);
  }
  if (name == "HAS_DBACCESS") {
    expect_arguments(call, args, 1, 1);
    return std::int64_t{catalog.find_database(value_text(args[0])) ? 1 : 0};
  }
  if (name == "SUSER_SNAME" && !args.empty()) {
    // The login a security identifier belongs to; NULL when no login has it.
    expect_arguments(call, args, 0, 1);
    if (is_null(args[0])) return std::monostate{};
    const Login* login = catalog.find_login_by_sid(value_text(args[0]));
    return text_or_null(login ? &login->name : nullptr);
  }
  if (name == "SUSER_SID") {
    expect_arguments(call, args, 0, 1);
    const Login* login = catalog.find_login(args.empty() ? session.login : value_text(args[0]));
    if (login == nullptr || (!args.empty() && is_null(args[0]))) return std::monostate{};
    return Bytes{login->sid};
  }
  if (name == "SUSER_SNAME" || name == "SUSER_NAME" || name == "ORIGINAL_LOGIN" ||
      name == "SYSTEM_USER") {
    return session.login;
  }
  if (name == "USER_NAME" || name == "USER" || name == "CURRENT_USER" || name == "SESSION_USER") {
    return user_name(context);
  }
  if (name == "IS_SRVROLEMEMBER") {
    expect_arguments(call, args, 1, 2);
    std::string role = value_text(args[0]);
    static constexpr std::string_view kRoles[] = {"sysadmin",     "serveradmin", "securityadmin",
                                                  "processadmin", "setupadmin",  "bulkadmin",
                                                  "diskadmin",    "dbcreator",   "public"};
    bool known = std::any_of(std::begin(kRoles), std::end(kRoles),
                             [&](std::string_view r) { return iequals(r, role); });
    if (!known) return std::monostate{};
    const Login* login = catalog.find_login(args.size() == 2 ? value_text(args[1]) : session.login);
    // NULL as well for a login whose membership the caller may not see.
    if (login == nullptr || !context.server.login_visible_to(session.login, *login))
      return std::monostate{};
    return std::int64_t{iequals(role, "public") || login->in_role(role) ? 1 : 0};
  }
  if (name == "OBJECT_ID") {
    expect_arguments(call, args, 1, 2);
    return object_id(value_text(args[0]), context);
  }
  if (name == "HOST_NAME" || name == "APP_NAME") {
    auto process = context.server.processes.find(session.spid);
    if (process == context.server.processes.end()) return std::monostate{};
    return name == "HOST_NAME" ? process->second.host : process->second.program;
  }
  if (name == "APPLOCK_MODE" || name == "APPLOCK_TEST")
    return application_lock_function(call, args, context);
  if (name == "GETDATE" || name == "SYSDATETIME" || name == "CURRENT_TIMESTAMP")
    return datetime_now();
  if (name == "ISNULL") {
    expect_arguments(call, args, 2, 2);
    return is_null(args[0]) ? args[1] : args[0];
  }
  if (name == "COALESCE") {
    expect_arguments(call, args, 1, SIZE_MAX);
    for (const auto& arg : args)
      if (!is_null(arg)) return arg;
    return std::monostate{};
  }
  if (name == "NULLIF") {
    expect_arguments(call, args, 2, 2);
    if (!is_null(args[0]) && !is_null(args[1]) && compare_values(args[0], args[1]) == 0)
      return std::monostate{};
    return args[0];
  }

  // Text functions: NULL in, NULL out.
  if (std::any_of(args.begin(), args.end(), is_null)) return std::monostate{};
  if (name == "UPPER" || name == "LOWER") {
    expect_arguments(call, args, 1, 1);
    return name == "UPPER" ? to_upper_ascii(value_text(args[0]))
                           : to_lower_ascii(value_text(args[0]));
  }
  if (name == "LEN") {
    expect_arguments(call, args, 1, 1);
    return static_cast<std::int64_t>(utf16_length(trim_trailing_blanks(value_text(args[0]))));
  }
  if (name == "DATALENGTH") {
    expect_arguments(call, args, 1, 1);
    if (std::holds_alternative<std::int64_t>(args[0])) return std::int64_t{4};
    if (const auto* bytes = std::get_if<Bytes>(&args[0]))
      return static_cast<std::int64_t>(bytes->data.size());
    return static_cast<std::int64_t>(2 * utf16_length(value_text(args[0])));
  }
  if (name == "LTRIM" || name == "RTRIM") {
    expect_arguments(call, args, 1, 1);
    std::string text = value_text(args[0]);
    if (name == "RTRIM") return std::string(trim_trailing_blanks(text));
    return text.substr(std::min(text.size(), text.find_first_not_of(' ')));
  }
  if (name == "ABS") {
    expect_arguments(call, args, 1, 1);
    std::int64_t number = value_integer(args[0]);
    if (number == INT64_MIN) fail(msg::arithmetic_overflow("int"));
    return number < 0 ? -number : number;
  }
  if (name == "CONCAT") {
    std::string text;
    for (const auto& arg : args) text += value_text(arg);
    return text;
  }
  fail(msg::unknown_function(name), ErrorScope::Batch);
}

Value global_variable(const std::string& name, ExecContext& context) {
  SessionState& session = context.session;
  if (name == "@@VERSION") return context.server.version_text;
  if (name == "@@SPID") return std::int64_t{session.spid};
  if (name == "@@SERVERNAME") return context.server.server_name;
  if (name == "@@SERVICENAME") {
    const std::string& instance = context.server.options.instance_name;
    return instance.empty() ? std::string("MSSQLSERVER") : instance;
  }
  if (name == "@@TRANCOUNT") return std::int64_t{session.trancount};
  if (name == "@@LANGUAGE") return session.language;
  if (name == "@@LANGID") return std::int64_t{0};
  if (name == "@@ROWCOUNT") return session.rowcount;
  if (name == "@@ERROR") return std::int64_t{session.last_error};
  if (name == "@@TEXTSIZE") return session.textsize;
  if (name == "@@MAX_PRECISION") return std::int64_t{38};
  if (name == "@@MICROSOFTVERSION") return microsoft_version(context.server.options.release);
  if (name == "@@DATEFIRST") return std::int64_t{7};
  if (name == "@@LOCK_TIMEOUT") return std::int64_t{-1};
  if (name == "@@NESTLEVEL" || name == "@@PROCID") return std::int64_t{0};
  if (name == "@@IDENTITY") return std::monostate{};
  if (name == "@@OPTIONS") {
    std::int64_t options = 0;
    if (session.implicit_transactions) options |= 2;
    if (session.ansi_nulls) options |= 32;
    if (session.quoted_identifier) options |= 256;
    if (session.nocount) options |= 512;
    return options;
  }
  fail(msg::undeclared_variable(name), ErrorScope::Batch);
}

}  // namespace standin::internal
