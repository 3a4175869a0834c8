// The application object: creates the globals, opens the installer window and, once the
// window has closed, destroys the globals again.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/globals.h"
#include "runtime/services.h"

namespace app {

class DbInstallPos {
 public:
  using SessionFactory = std::function<std::unique_ptr<rt::Session>()>;

  DbInstallPos(rt::Services services, SessionFactory make_session);

  // Sets appname and creates `message`, `sqlca` and `lock_session`; false when a creation
  // failed.
  bool create();
  // Sets the global strings and opens w_main; returns once the window has closed. The
  // command line is not looked at.
  bool open(std::string_view command_line);
  // Destroys the sessions, then `message`.
  bool destroy();

  std::string appname;
  Globals globals;

 private:
  rt::Services services_;
  SessionFactory make_session_;
};

// Runs the application from start to end; the result is the process exit code: 0 when
// every step succeeded, 1 otherwise.
// `support_log`: where each installation's log for support goes.
int run_application(rt::Services services, DbInstallPos::SessionFactory make_session,
                    std::string_view command_line,
                    std::optional<install::LogPlace> support_log = std::nullopt);

}  // namespace app
