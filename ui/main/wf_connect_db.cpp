// Connects sqlca to the master database of the server named in the window.
#include "install/server.h"
#include "install/texts.h"
#include "ui/main/w_main.h"

namespace ui {

bool WMain::wf_connect_db(const std::string& as_logid) {
  if (!install::connect_to_master(*globals_.sqlca, install_entries(), as_logid)) {
    services_.ui.show_message(globals_.gs_appname, install::texts::kCannotConnect);
    if (globals_.sqlca->certificate_refused)
      services_.ui.show_message(install::texts::kWarningTitle,
                                install::texts::kUntrustedCertificate);
    return false;
  }
  log(install::texts::kConnected);
  return true;
}

}  // namespace ui
