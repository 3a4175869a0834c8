#include "cli/unattended_install.h"

#include <memory>
#include <optional>

#include "app/db_install_pos.h"
#include "cli/entry_table.h"
#include "cli/progress_lines.h"
#include "install/password_mask.h"
#include "runtime/console/console_ui.h"
#include "runtime/odbc/odbc_session.h"
#include "ui/main/w_main.h"

namespace cli {
namespace {

// The installation on the console: its log as lines, the restore's percentage as lines after
// the status text, its boxes as "title: text"; the operator's one answer from the command line.
// Every text passes the password mask once more: what is printed ends up in logs other people
// read.
class ConsoleView : public install::Events, public install::Operator {
 public:
  ConsoleView(const InstallRequest& request, const install::PasswordMask& mask,
              InstallRecord& record, LiveOutput& output)
      : request_(request), mask_(mask), record_(record), output_(output) {}

  void status(std::string_view text) override { status_ = mask_(text); }
  void log_line(std::string_view text) override {
    record_.log_lines.push_back(mask_(text));
    output_.log_line(record_.log_lines.back());
  }
  void progress(int percent) override {
    if (auto line = progress_.update(status_, percent)) output_.progress(*line);
  }
  void busy(bool) override {}
  void message(std::string_view title, std::string_view text) override {
    record_.messages.push_back({std::string(title), mask_(text)});
    output_.message(title, record_.messages.back().text);
  }
  void statement(std::string_view record) override {
    if (request_.statement_log) request_.statement_log(mask_(record));
  }
  void dry_run_action(std::string_view action) override {
    record_.dry_run_actions.push_back(mask_(action));
    output_.action(record_.dry_run_actions.back());
  }

  bool confirm_replacement() override {
    const std::string& database = record_.entries.database;
    if (!request_.replace_existing) {
      output_.note("the database " + database +
                   " exists; give --replace-existing to replace it (nothing was removed)");
      return false;
    }
    output_.note("the database " + database + " exists and is replaced (--replace-existing)");
    return true;
  }

  bool enable_mixed_mode() override {
    if (!request_.enable_mixed_mode) {
      output_.note(
          "the server takes Windows logins only; give --enable-mixed-mode to switch it to mixed "
          "mode and restart its SQL Server service (nothing was changed)");
      return false;
    }
    output_.note(
        "the server takes Windows logins only: it is switched to mixed mode and its SQL Server "
        "service restarted (--enable-mixed-mode)");
    return true;
  }

 private:
  const InstallRequest& request_;
  const install::PasswordMask& mask_;
  InstallRecord& record_;
  LiveOutput& output_;
  std::string status_;
  ProgressLines progress_;
};

constexpr const char* kSettingsFile = "dbinstall.ini";

// The command line's entries over the window's defaults.
install::Entries with_request(install::Entries entries, const InstallRequest& request) {
  const Entries& e = request.entries;
  for (const EntryRow& row : kEntryRows) {
    if (e.*row.given) entries.*row.used = *(e.*row.given);
  }
  if (e.chain_mode) entries.chain_mode = *e.chain_mode;
  entries.admin_password = request.admin_password;
  entries.dry_run = request.dry_run;
  entries.withhold_password_in_errors = true;
  return entries;
}

// What the report names: never a password.
install::Entries used(install::Entries entries) {
  entries.admin_password.clear();
  entries.app_password.clear();
  return entries;
}

}  // namespace

InstallRecord run_unattended_install(const InstallRequest& request, rt::Platform& platform,
                                     rt::Registry& registry, LiveOutput& output,
                                     const std::optional<install::LogPlace>& support_log) {
  InstallRecord record;
  rt::ConsoleUi ui;
  // The window's own start-up may have something to say (no SQL Server on this machine).
  ui.on_message([&](std::string_view title, std::string_view text) {
    record.messages.push_back({std::string(title), std::string(text)});
    output.message(title, text);
  });
  std::optional<install::Entries> defaults;
  ui.respond_to("w_main", [&](rt::ConsoleUi&, rt::Window& window) {
    if (auto* w_main = dynamic_cast<ui::WMain*>(&window)) defaults = w_main->install_entries();
  });

  rt::Services services{ui, platform, registry};
  app::DbInstallPos application(services, [&request] {
    // The settings file's [connection], as the window takes it, then the options over it.
    rt::odbc::EncryptionSettings encryption =
        rt::odbc::encryption_settings_from_file(kSettingsFile);
    for (const auto& [key, value] : request.connection)
      rt::odbc::apply_encryption_setting(encryption, key, value);
    auto session = std::make_unique<rt::OdbcSession>();
    session->set_encryption(encryption);
    return session;
  });
  if (application.create()) {
    application.open("");
    if (defaults && application.globals.sqlca && application.globals.lock_session) {
      const install::Entries entries = with_request(*defaults, request);
      record.entries = used(entries);
      // A name the server would refuse stops here, before anything is sent.
      record.name_problem = install::name_problem(entries);
      if (!record.name_problem) {
        record.started = true;
        const install::PasswordMask mask = install::PasswordMask::of(entries);
        ConsoleView view(request, mask, record, output);
        record.outcome = install::run_with_support_log(entries, *application.globals.sqlca,
                                                       *application.globals.lock_session, platform,
                                                       registry, view, view, support_log);
        record.outcome.server_error = mask(record.outcome.server_error);
      }
    }
  }
  application.destroy();
  return record;
}

}  // namespace cli
