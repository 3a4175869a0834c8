#include "app/db_install_pos.h"

#include "ui/main/w_main.h"

namespace app {

DbInstallPos::DbInstallPos(rt::Services services, SessionFactory make_session)
    : services_(services), make_session_(std::move(make_session)) {}

bool DbInstallPos::create() {
  appname = "db_install_pos";
  globals.message = std::make_unique<rt::MessageObject>();
  if (!globals.message) return false;
  globals.sqlca = make_session_ ? make_session_() : nullptr;
  if (!globals.sqlca) return false;
  globals.lock_session = make_session_();
  if (!globals.lock_session) return false;
  // Long statements (a restore) must not leave the window unpainted.
  rt::Ui& ui = services_.ui;
  globals.sqlca->set_wait_hook([&ui] { ui.keep_painting(); });
  globals.lock_session->set_wait_hook([&ui] { ui.keep_painting(); });
  return true;
}

bool DbInstallPos::open(std::string_view /*command_line*/) {
  globals.gs_appname = "KorvaneV10";
  globals.gs_dbname = "verava9";
  ui::WMain w_main(globals, services_);
  return services_.ui.open_window(w_main);
}

bool DbInstallPos::destroy() {
  globals.lock_session.reset();
  globals.sqlca.reset();
  globals.message.reset();
  return true;
}

int run_application(rt::Services services, DbInstallPos::SessionFactory make_session,
                    std::string_view command_line, std::optional<install::LogPlace> support_log) {
  DbInstallPos application(services, std::move(make_session));
  if (!application.create()) return 1;
  application.globals.support_log = std::move(support_log);
  bool opened = application.open(command_line);
  bool destroyed = application.destroy();
  return opened && destroyed ? 0 : 1;
}

}  // namespace app
