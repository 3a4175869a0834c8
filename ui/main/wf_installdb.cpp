// The install button: the installation with the window's entries, shown in the window.
#include "install/name_check.h"
#include "install/support_log.h"
#include "ui/main/install_view.h"
#include "ui/main/w_main.h"

namespace ui {

namespace {
constexpr const char* kChainModeButtons[] = {"rb_1", "rb_2", "rb_3"};
}  // namespace

install::Entries WMain::install_entries() const {
  install::Entries entries{.server = text("sle_sqlserver"),
                           .data_folder = text("sle_sqldbpath"),
                           .template_file = text("sle_sourcedb"),
                           .admin_login = text("sle_sa"),
                           .admin_password = text("sle_password"),
                           .database = is_dbname,
                           .app_login = is_logid,
                           .app_password = is_pass,
                           .backup_old = ib_backupold,
                           .box_title = globals_.gs_appname};
  // The first checked button, by its mode's order.
  for (install::ChainMode mode :
       {install::ChainMode::single, install::ChainMode::headquarters, install::ChainMode::branch}) {
    if (services_.ui.checked(*this, kChainModeButtons[static_cast<int>(mode)])) {
      entries.chain_mode = mode;
      break;
    }
  }
  return entries;
}

bool WMain::wf_installdb() {
  if (settings_problem) {
    services_.ui.show_message("警告", *settings_problem);
    return false;
  }
  const install::Entries entries = install_entries();
  // A name the server would refuse stops here, before anything is sent.
  if (auto problem = install::name_problem(entries)) {
    // Its first line stays on the status line and in the running log, as a refusal's reason.
    const std::string text = install::name_problem_text(*problem);
    const std::string reason = text.substr(0, text.find("\r\n"));
    set_status(reason);
    log(reason);
    services_.ui.show_message("警告", text);
    return false;
  }
  InstallView view(*this, services_.ui, globals_);
  return install::run_with_support_log(entries, *globals_.sqlca, *globals_.lock_session,
                                       services_.platform, services_.registry, view, view,
                                       globals_.support_log)
             .ending == install::Ending::installed;
}

}  // namespace ui
