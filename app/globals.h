// The application globals: created or set once at start-up, shared by every window.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "install/support_log.h"
#include "runtime/message.h"
#include "runtime/session.h"

namespace app {

struct Globals {
  std::unique_ptr<rt::Session> sqlca;  // the database session
  // A second session: an installation holds its lock on it (install/installation_lock.h).
  std::unique_ptr<rt::Session> lock_session;
  std::unique_ptr<rt::MessageObject> message;  // carries a closing dialog's answer
  std::string gs_appname;                      // "KorvaneV10"
  std::string gs_dbname;                       // "verava9"
  // Where each installation's log for support goes; none in tests that do not ask for one.
  std::optional<install::LogPlace> support_log;
};

}  // namespace app
