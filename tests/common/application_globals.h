// The application's globals as the program sets them at start-up, for tests that open the
// installer window without the application object.
#pragma once

#include <memory>

#include "app/globals.h"
#include "runtime/ui.h"

namespace testing_support {

// Its names, `message`, and `session` as sqlca; when `ui` is given, the session's long
// waits keep that window service painting, as in the program.
inline void set_up_globals(app::Globals& globals, std::unique_ptr<rt::Session> session,
                           rt::Ui* ui = nullptr) {
  globals.sqlca = std::move(session);
  if (ui != nullptr) globals.sqlca->set_wait_hook([ui] { ui->keep_painting(); });
  globals.message = std::make_unique<rt::MessageObject>();
  globals.gs_appname = "KorvaneV10";
  globals.gs_dbname = "verava9";
}

}  // namespace testing_support
