#include "cli/dbinstall.h"

#include <chrono>
#include <exception>
#include <fstream>
#include <memory>

#include "cli/arguments.h"
#include "cli/config_file.h"
#include "cli/help_text.h"
#include "cli/json_report.h"
#include "cli/text_files.h"
#include "cli/unattended_install.h"
#include "runtime/odbc/encryption_settings.h"
#include "runtime/profile.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSettingsFile = "dbinstall.ini";

std::string settings_problem_text(const rt::SettingsFileProblem& problem) {
  using Kind = rt::SettingsFileProblem::Kind;
  std::string reason;
  switch (problem.kind) {
    case Kind::NotAFile:
      reason = "is not a file";
      break;
    case Kind::Unreadable:
      reason = "cannot be read: " + problem.detail;
      break;
    case Kind::NotText:
      reason = "holds NUL bytes: it is no settings text";
      break;
    case Kind::Undecodable:
      reason = "is neither UTF-8, UTF-16 nor GB18030 text";
      break;
  }
  return "the settings file " + problem.path + " " + reason +
         "; mend or remove it (only a missing file means the defaults)";
}

// A name the server would refuse, as the window's box says it, in dbinstall's words.
std::string refused_name_text(const install::NameProblem& problem) {
  using install::NamedEntry;
  using install::NameFault;
  std::string what, where;
  switch (problem.entry) {
    case NamedEntry::database:
      what = "the database name";
      where = "dbinstall.ini [database] databasename";
      break;
    case NamedEntry::application_login:
      what = "the application login";
      where = "dbinstall.ini [database] logid";
      break;
    case NamedEntry::administrator_login:
      what = "the administrator login";
      where = "--login";
      break;
  }
  std::string fault;
  bool show_name = true;
  switch (problem.fault) {
    case NameFault::empty:
      fault = "is empty";
      show_name = false;
      break;
    case NameFault::too_long:
      fault = "is longer than " + std::to_string(problem.longest) + " characters";
      show_name = false;
      break;
    case NameFault::blank_at_an_end:
      fault = "begins or ends with a blank";
      break;
    case NameFault::control_character:
      fault = "holds a line break, a tab or another control character";
      show_name = false;
      break;
    case NameFault::not_in_a_file_name:
      fault = "holds a character its file names cannot hold (\\ / : * ? \" < > |)";
      break;
    case NameFault::backslash:
      fault = "holds a backslash, which a SQL Server login cannot";
      break;
    case NameFault::reserved:
      fault = problem.entry == NamedEntry::database
                  ? "is the name of a SQL Server system database"
                  : "is a login or role name SQL Server keeps for itself";
      break;
  }
  return what + (show_name ? " '" + problem.name + "'" : "") + " " + fault +
         "; SQL Server would not take it: mend " + where + " (nothing was sent to the server)";
}

class Run {
 public:
  Run(const std::vector<std::string>& arguments, Host& host)
      : arguments_(arguments), host_(host), started_(Clock::now()) {}

  int operator()();

 private:
  // Ends the run before any installation: one line on standard error (and the report).
  int stop(ExitCode code, const std::string& error);
  int finish(const Outcome& outcome, const InstallRecord* record, const std::string& error);

  const std::vector<std::string>& arguments_;
  Host& host_;
  Clock::time_point started_;
  Options options_;
  std::unique_ptr<LiveOutput> output_;
};

int Run::stop(ExitCode code, const std::string& error) {
  Outcome outcome;
  outcome.code = code;
  return finish(outcome, nullptr, error);
}

int Run::finish(const Outcome& outcome, const InstallRecord* record, const std::string& error) {
  if (!error.empty()) output_->note(error);
  const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  const ExitCodeInfo& info = exit_code_info(outcome.code);
  if (options_.json) {
    output_->report(json_report({.outcome = outcome,
                                 .record = record,
                                 .dry_run = options_.dry_run,
                                 .seconds = seconds,
                                 .error = error}));
  } else if (record != nullptr) {
    std::string summary = std::string(info.outcome) + " (exit status " +
                          std::to_string(static_cast<int>(outcome.code)) + ")";
    if (outcome.failed_step) summary += " at \"" + *outcome.failed_step + "\"";
    if (outcome.restored_old_database == true) {
      summary += "; the old database was put back from " + *outcome.old_database_copy;
    } else if (outcome.restored_old_database == false) {
      summary +=
          outcome.old_database_copy
              ? "; the old database was NOT put back, its data is in " + *outcome.old_database_copy
              : "; the old database was NOT put back: there is no copy of it";
    }
    if (options_.dry_run) summary += "; dry run: nothing was changed";
    output_->note(summary);
  }
  return static_cast<int>(outcome.code);
}

int Run::operator()() {
  ParsedArguments parsed = parse_arguments(arguments_);
  options_ = parsed.options;
  // A script that asked for the report gets one, even when the line stopped being read
  // before --json.
  for (const std::string& argument : arguments_)
    options_.json = options_.json || argument == "--json";
  output_ = std::make_unique<LiveOutput>(host_.out, host_.err, options_.json);
  if (options_.help) {
    host_.out << help_text() << std::flush;
    return 0;
  }
  if (!parsed.error.empty()) return stop(ExitCode::bad_arguments, parsed.error);
  if (options_.version) {
    host_.out << version_text() << std::endl;
    return 0;
  }
  if (std::string error = apply_config_file(options_); !error.empty())
    return stop(ExitCode::bad_arguments, error);

  // Only a missing settings file means the defaults: one that is there but unusable would
  // quietly install under the default names, over another store's database perhaps.
  if (auto problem = rt::settings_file_problem(kSettingsFile))
    return stop(ExitCode::bad_arguments, settings_problem_text(*problem));

  // A [connection] value that does not read would quietly leave the driver's default.
  std::vector<std::string> connection_problems;
  rt::odbc::encryption_settings_from_file(kSettingsFile, &connection_problems);
  if (!connection_problems.empty())
    return stop(ExitCode::bad_arguments, "dbinstall.ini [connection]: " + connection_problems[0]);

  AdminPassword password = read_admin_password(options_, host_.environment, host_.in);
  if (!password.error.empty()) return stop(ExitCode::bad_arguments, password.error);
  if (password.source == PasswordSource::none) {
    output_->note(std::string("no administrator password given (") + kPasswordVariable +
                  " is not set, no --password-file): the password is empty");
  }

  std::ofstream sql_log;
  if (options_.sql_log) {
    sql_log.open(utf8_path(*options_.sql_log), std::ios::binary | std::ios::app);
    if (!sql_log) return stop(ExitCode::bad_arguments, "--sql-log: cannot write the file it names");
  }

  InstallRequest request{.entries = options_.entries,
                         .admin_password = password.password,
                         .replace_existing = options_.replace_existing.value_or(false),
                         .enable_mixed_mode = options_.enable_mixed_mode.value_or(false),
                         .dry_run = options_.dry_run,
                         .connection = options_.connection};
  if (sql_log.is_open()) {
    request.statement_log = [&sql_log](std::string_view line) {
      sql_log << line << '\n';
      sql_log.flush();
    };
  }
  InstallRecord record =
      run_unattended_install(request, host_.platform, host_.registry, *output_, host_.support_log);
  if (record.name_problem)
    return stop(ExitCode::bad_arguments, refused_name_text(*record.name_problem));
  Outcome outcome = record.started ? report_outcome(record.outcome) : Outcome{};
  return finish(outcome, &record,
                record.started ? "" : "the installer did not start its installation");
}

}  // namespace

int run_dbinstall(const std::vector<std::string>& arguments, Host& host) {
  try {
    return Run(arguments, host)();
  } catch (const std::exception& e) {
    host.err << "dbinstall: unexpected error: " << e.what() << std::endl;
  } catch (...) {
    host.err << "dbinstall: unexpected error" << std::endl;
  }
  return static_cast<int>(ExitCode::unexpected);
}

}  // namespace cli
