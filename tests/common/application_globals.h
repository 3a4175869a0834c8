// The application's globals as the program sets them at start-up, for tests that open the
// installer window without the application object.
#pragma once

#include <memory>
#include <stdexcept>
#include <type_traits>

#include "app/globals.h"
#include "runtime/ui.h"

namespace testing_support {

// Its names, `message`, and `session` as sqlca; when `ui` is given, the session's long
// waits keep that window service painting, as in the program. The installation's lock is held
// on `lock_session`, without one on a new session of the same kind as `session`.
template <class SessionKind>
void set_up_globals(app::Globals& globals, std::unique_ptr<SessionKind> session,
                    rt::Ui* ui = nullptr, std::unique_ptr<rt::Session> lock_session = nullptr) {
  if (!lock_session) {
    if constexpr (std::is_default_constructible_v<SessionKind>) {
      lock_session = std::make_unique<SessionKind>();
    } else {
      throw std::logic_error("set_up_globals: give the session for the installation's lock");
    }
  }
  globals.lock_session = std::move(lock_session);
  globals.sqlca = std::move(session);
  if (ui != nullptr) {
    globals.sqlca->set_wait_hook([ui] { ui->keep_painting(); });
    globals.lock_session->set_wait_hook([ui] { ui->keep_painting(); });
  }
  globals.message = std::make_unique<rt::MessageObject>();
  globals.gs_appname = "KorvaneV10";
  globals.gs_dbname = "verava9";
}

}  // namespace testing_support
