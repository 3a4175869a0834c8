#include "cli/unattended_install.h"

#include <optional>

#include "app/db_install_pos.h"
#include "cli/dry_run_platform.h"
#include "cli/dry_run_session.h"
#include "cli/log_lines.h"
#include "cli/observed_session.h"
#include "cli/progress_lines.h"
#include "cli/watched_registry.h"
#include "runtime/console/console_ui.h"
#include "runtime/odbc/odbc_session.h"
#include "ui/main/w_main.h"

namespace cli {
namespace {

constexpr const char* kChainModeButtons[] = {"rb_1", "rb_2", "rb_3"};

// The operator's part in w_main: the entries given, then the install button.
void fill_entries(rt::ConsoleUi& ui, rt::Window& w, const InstallRequest& request) {
  const Entries& e = request.entries;
  if (e.server) ui.set_text(w, "sle_sqlserver", *e.server);
  if (e.data_folder) ui.set_text(w, "sle_sqldbpath", *e.data_folder);
  if (e.template_file) ui.set_text(w, "sle_sourcedb", *e.template_file);
  if (e.login) ui.set_text(w, "sle_sa", *e.login);
  ui.set_text(w, "sle_password", request.admin_password);
  if (e.chain_mode) ui.set_checked(w, kChainModeButtons[static_cast<int>(*e.chain_mode)], true);
}

UsedEntries read_entries(rt::ConsoleUi& ui, rt::Window& w) {
  UsedEntries used{.server = ui.text(w, "sle_sqlserver"),
                   .data_folder = ui.text(w, "sle_sqldbpath"),
                   .template_file = ui.text(w, "sle_sourcedb"),
                   .login = ui.text(w, "sle_sa")};
  for (ChainMode mode : {ChainMode::single, ChainMode::headquarters, ChainMode::branch}) {
    if (ui.checked(w, kChainModeButtons[static_cast<int>(mode)])) {
      used.chain_mode = chain_mode_name(mode);
      break;
    }
  }
  if (auto* w_main = dynamic_cast<ui::WMain*>(&w)) used.database = w_main->is_dbname;
  return used;
}

}  // namespace

InstallRecord run_unattended_install(const InstallRequest& request, rt::Platform& platform,
                                     rt::Registry& registry, LiveOutput& output) {
  InstallRecord record;
  Observations& seen = record.observations;
  rt::ConsoleUi ui;

  auto report_action = [&](std::string_view action) {
    std::string text = without_password(std::string(action), request.admin_password);
    record.dry_run_actions.push_back(text);
    output.action(text);
  };
  DryRunPlatform dry_platform(platform, report_action);
  WatchedRegistry watched_registry(
      registry, request.dry_run ? WatchedRegistry::ReportWrite(report_action) : nullptr);
  rt::Platform& used_platform =
      request.dry_run ? static_cast<rt::Platform&>(dry_platform) : platform;

  std::optional<LogLineSplitter> log;
  ui.on_text([&](const rt::Window& w, std::string_view control, std::string_view text) {
    if (w.design().name != "w_main") return;
    if (control == "st_info") seen.status = text;
    if (control != "mle_1" || !log) return;
    for (std::string& line : log->update(text)) {
      output.log_line(line);
      seen.log_lines.push_back(std::move(line));
    }
  });
  ui.on_message([&](std::string_view title, std::string_view text) {
    seen.messages.push_back({std::string(title), std::string(text), seen.status});
    output.message(title, text);
  });
  ProgressLines progress;
  ui.on_progress([&](const rt::Window&, std::string_view control, int percent) {
    if (control != "st_info") return;
    if (auto line = progress.update(seen.status, percent)) output.progress(*line);
  });

  ui.respond_to("w_main", [&](rt::ConsoleUi& ui, rt::Window& w) {
    log.emplace(ui.text(w, "mle_1"));
    fill_entries(ui, w, request);
    record.entries = read_entries(ui, w);
    if (!ui.enabled(w, "cb_1")) return;
    record.started = true;
    w.clicked("cb_1");
  });
  ui.respond_to("w_input_check_num", [&](rt::ConsoleUi& ui, rt::Window& dialog) {
    if (!request.replace_existing) {
      output.note("the database " + record.entries.database +
                  " exists; give --replace-existing to replace it (nothing was removed)");
      seen.check_code_cancelled = true;
      dialog.clicked("cb_cancel");
      return;
    }
    output.note("the database " + record.entries.database +
                " exists and is replaced (--replace-existing)");
    // As an operator would: type the code the dialog shows, then OK.
    ui.set_text(dialog, "sle_1", ui.text(dialog, "st_4"));
    dialog.clicked("cb_ok");
  });

  // The real session, watched; in a dry run, only what reads gets through to it.
  SessionWatch watch(request.admin_password, seen.session, request.statement_log);
  auto make_session = [&]() -> std::unique_ptr<rt::Session> {
    using Watched = ObservedSession<rt::OdbcSession>;
    if (!request.dry_run) return std::make_unique<Watched>(watch);
    DryRunRules rules{[&] { return record.entries.login; }, report_action};
    return std::make_unique<DryRunSession<Watched>>(std::move(rules), watch);
  };

  rt::Services services{ui, used_platform, watched_registry};
  app::DbInstallPos application(services, make_session);
  if (application.create()) {
    application.open("");
    record.app_title = application.globals.gs_appname;
  }
  application.destroy();
  seen.failed_registry_writes = watched_registry.failed_writes();
  return record;
}

}  // namespace cli
