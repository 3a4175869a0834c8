#include "install/installation.h"

#include <cstdint>

#include "install/sql_text.h"
#include "install/texts.h"

namespace install {

namespace {

constexpr const char* kAliasKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\Client\\ConnectTo";
constexpr const char* kAliasName = "verava9";
constexpr const char* kAliasValue = "DBMSSOCN,127.0.0.1,1433";

constexpr const char* kChainModeDelete =
    "Delete from t_sys_system where sys_var_id =\"Is_Distributed\" ";
// By ChainMode: single, headquarters, branch.
constexpr const char* kChainModeInserts[] = {
    "insert into t_sys_system ( sys_var_id , sys_var_name , sys_var_value , sys_ver_flag , "
    "sys_inited ) values ( 'Is_Distributed' , '单店' , '0' , '' , '1' ) ",
    "insert into t_sys_system ( sys_var_id , sys_var_name , sys_var_value , sys_ver_flag , "
    "sys_inited ) values ( 'Is_Distributed' , '总部' , '1' , '' , '1' ) ",
    "insert into t_sys_system ( sys_var_id , sys_var_name , sys_var_value , sys_ver_flag , "
    "sys_inited ) values ( 'Is_Distributed' , '分店/配送中心' , '2' , '' , '1' ) ",
};

}  // namespace

Installation::Installation(Entries entries, rt::Session& session, rt::Session& lock_session,
                           rt::Platform& platform, rt::Registry& registry, Events& events,
                           Operator& person)
    : entries_(std::move(entries)),
      dry_platform_(platform, [this](std::string_view action) { events_.dry_run_action(action); }),
      platform_(entries_.dry_run ? static_cast<rt::Platform&>(dry_platform_) : platform),
      registry_(registry),
      events_(events),
      operator_(person),
      server_(session, entries_, events),
      lock_(lock_session, entries_, events) {}

Outcome Installation::run() {
  events_.busy(true);
  Outcome outcome = procedure();
  // Held through a put-back too: the old database is this run's until then.
  lock_.release();
  events_.busy(false);
  if (events_.wants_server_details()) report_old_database_copies();
  return outcome;
}

void Installation::report_old_database_copies() {
  std::uint64_t bytes = 0;
  const std::vector<std::string> copies =
      all_copies(platform_, entries_.data_folder, entries_.database);
  for (const std::string& path : copies) bytes += platform_.file_size(path).value_or(0);
  events_.old_database_copies(copies.size(), bytes);
}

void Installation::announce(std::string_view text) {
  set_status(text);
  log(status_);
}

void Installation::set_status(std::string_view text) {
  status_ = text;
  events_.status(text);
}

void Installation::log(std::string_view text) { events_.log_line(text); }

bool Installation::connect_showing_refusal(const std::string& login) {
  if (!server_.connect(login)) {
    if (login == entries_.admin_login) report_refused_connection();
    events_.message(entries_.box_title, texts::kCannotConnect);
    if (server_.session().certificate_refused)
      events_.message(texts::kWarningTitle, texts::kUntrustedCertificate);
    return false;
  }
  // A dry run's connection as another login was only reported: its action line says so.
  if (!entries_.dry_run) {
    log(texts::kConnected);
  } else if (!server_.pretending()) {
    log(texts::kDryRunConnected);
  }
  return true;
}

void Installation::read_server_details() {
  std::string version, edition;
  if (server_.select_into("select @@VERSION, convert(nvarchar(128), serverproperty('Edition'))", {},
                          {&version, &edition}) == 0)
    events_.server_details(version, edition);
}

Outcome Installation::ended(Ending ending) {
  outcome_.ending = ending;
  outcome_.step = status_;
  return outcome_;
}

Outcome Installation::refuse(const Refusal& refusal) {
  remove_template_copy();
  set_status(refusal.reason);
  log(refusal.reason);
  server_.disconnect();
  events_.busy(false);
  events_.refused(refusal);
  events_.message(texts::kWarningTitle, refusal.message);
  outcome_.refusal = refusal.kind;
  outcome_.server_error = server_.last_error();
  return ended(Ending::refused);
}

Outcome Installation::fail_with(const std::string& error) {
  outcome_.ending = Ending::failed;
  outcome_.step = status_;
  outcome_.server_error = error;
  set_status(status_ + std::string(texts::kFailureSeparator) + error);
  log(status_);
  log(error);
  server_.disconnect();
  events_.message(texts::kWarningTitle, texts::kInstallationFailed);
  put_back_old_database();
  return outcome_;
}

Outcome Installation::procedure() {
  auto fail = [&] { return fail_with(server_.error_text()); };
  const std::string& database = entries_.database;
  const std::string dbname_id = sql_identifier(database);
  const std::string dbname_text = sql_quoted_content(database);
  const std::string logid_text = sql_quoted_content(entries_.app_login);

  // Checks and removal of the old database.
  server_.session().auto_commit = true;
  if (!platform_.file_exists(entries_.template_file)) {
    events_.message(texts::kNoticeTitle, texts::kChooseTemplate);
    return ended(Ending::template_missing);
  }
  announce(texts::kStarting);
  announce(texts::kConnecting);
  if (entries_.admin_login.empty()) log(texts::kConnectingWithWindowsAuthentication);
  if (!connect_showing_refusal(entries_.admin_login)) {
    outcome_.server_error = server_.connect_error();
    outcome_.ending = Ending::connection_refused;
    outcome_.step = std::string(texts::kConnecting);  // the status line now gives the reason
    return outcome_;
  }
  if (auto refusal = lock_.take()) return refuse(*refusal);
  if (events_.wants_server_details()) read_server_details();
  if (auto refusal = check_server_release()) return refuse(*refusal);
  // Where the old data is, when an earlier run was cut off after copying it.
  old_.earlier = log_earlier_copies();
  // The checks read the template where the restore will read it.
  if (auto refusal = copy_template_for_the_checks()) return refuse(*refusal);
  // Nothing on the server changes before the server has said the installation can complete.
  for (Check check : checks_before_the_drop()) {
    if (auto refusal = (this->*check)()) return refuse(*refusal);
  }

  announce(texts::kCheckingOldDatabase);
  std::string found_name;
  if (server_.select_into("select name from master.dbo.sysdatabases where name = ?", {database},
                          {&found_name}) == -1)
    return fail();
  old_.found = server_.result_code() == 0;
  // Nothing of the name: if an earlier run removed it, its data is in that run's copy.
  old_.nothing_to_keep = !old_.found;
  if (old_.found) {
    // Refused before the operator confirms: the drop would come before the login's removal.
    if (auto refusal = check_login_can_be_dropped()) return refuse(*refusal);

    const bool confirmed = operator_.confirm_replacement();
    events_.busy(true);
    if (!confirmed) {
      server_.disconnect();
      remove_template_copy();
      return ended(Ending::cancelled);
    }

    announce(texts::kCheckingInUse);
    std::int16_t connections = 0;
    server_.select_into(
        "select count ( a.spid ) from master.dbo.sysprocesses a , master.dbo.sysdatabases b "
        "where a.dbid =b.dbid and a.loginame = ? and b.name = ? and a.spid <> @@SPID",
        {entries_.app_login, database}, {&connections});
    if (connections > 0) {
      events_.message(texts::kWarningTitle, texts::kDatabaseInUse);
      Outcome outcome = ended(Ending::in_use);
      announce(texts::kOldDatabaseInUse);
      server_.disconnect();
      remove_template_copy();
      return outcome;
    }

    // A copy first, so that a failure after the drop does not cost the store its data.
    if (auto refusal = keep_the_old_data()) return refuse(*refusal);
    announce(texts::kDroppingOldDatabase);
    old_.changing = true;
    if (server_.execute("Drop DATABASE " + dbname_id) == -1) {
      set_status(std::string(texts::kDropFailed) + server_.error_text());
      return fail();
    }
    old_.dropped = true;
    if (server_.execute("dbo.sp_droplogin " + sql_name_argument(entries_.app_login)) == -1) {
      set_status(std::string(texts::kDropFailed) + server_.error_text());
      return fail();
    }
  }

  // The logins: an existing one is no reason to stop, a missing one is.
  announce(texts::kCreatingDatabase);
  old_.changing = true;
  if (auto error = create_logins()) return fail_with(*error);

  server_.disconnect();
  if (!connect_showing_refusal(entries_.app_login)) return fail();

  // The new database: both files in the typed folder, as typed, at least as large as model.
  const std::string folder = sql_quoted_content(entries_.data_folder);
  const std::string data_file = folder + "\\" + dbname_text + "_Data.MDF";
  const std::string log_file = folder + "\\" + dbname_text + "_Log.LDF";
  const std::string size = std::to_string(new_file_size_mb());
  if (server_.execute("CREATE DATABASE " + dbname_id + "  ON PRIMARY (NAME = N'" + dbname_text +
                      "_Data', FILENAME = N'" + data_file + "' , SIZE = " + size +
                      ", FILEGROWTH = 30%) LOG ON (NAME = N'" + dbname_text +
                      "_Log', FILENAME = N'" + log_file + "' , SIZE = " + size +
                      ", FILEGROWTH = 30%)") != 0)
    return fail();

  // The template's copy the checks read is where the server restores it from.
  announce(texts::kInstallingSystemData);

  set_status(texts::kRestoringTemplate);
  if (execute_showing_progress("RESTORE DATABASE " + dbname_id + " FROM  DISK = N'" +
                               kTemporaryCopy +
                               "' WITH  FILE = 1,  NOUNLOAD ,  STATS = 10,  RECOVERY ,  REPLACE " +
                               ",MOVE 'verava9_log' TO N'" + log_file + "'" +
                               ",MOVE 'verava9_data' TO N'" + data_file + "'") != 0)
    return fail();

  log(texts::kCreatingUsers);
  if (server_.execute("exec dbo.sp_defaultdb N'" + logid_text + "', N'" + dbname_text + "'") != 0)
    return fail();
  if (server_.execute("use " + dbname_id) != 0) return fail();

  // The chain mode: one Is_Distributed row, the one chosen.
  server_.execute_statement(kChainModeDelete);
  if (entries_.chain_mode)
    server_.execute_statement(kChainModeInserts[static_cast<int>(*entries_.chain_mode)]);
  log(texts::kChainModeSet);
  if (server_.result_code() != 0) return fail();

  server_.disconnect();
  if (!entries_.dry_run) announce(texts::kInstalled);
  if (entries_.dry_run) {
    events_.dry_run_action(std::string("would write registry: ") + kAliasKey + "\\" + kAliasName +
                           " = " + kAliasValue);
  } else if (!registry_.write(kAliasKey, kAliasName, kAliasValue)) {
    outcome_.unwritten_registry_values.push_back(std::string(kAliasKey) + "\\" + kAliasName);
  }
  remove_file(kTemporaryCopy);
  // An installation has completed: no copy holds the only old data any more.
  for (const OldDatabaseCopy& copy : pending_copies(platform_, entries_.data_folder, database))
    clear_pending(platform_, copy.path);
  events_.busy(false);
  if (entries_.dry_run) {
    announce(texts::kDryRunComplete);
  } else {
    events_.installed();
    events_.message(entries_.box_title, texts::kInstalled);
  }
  return ended(Ending::installed);
}

}  // namespace install
