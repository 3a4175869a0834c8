// Connects sqlca to the master database of the server named in the window.
#include "ui/main/w_main.h"

namespace ui {

bool WMain::wf_connect_db(const std::string& as_logid) {
  rt::Session& sqlca = *globals_.sqlca;
  sqlca.disconnect();
  sqlca.dbms_name = "MSS Microsoft SQL Server 6.x";
  sqlca.server_name = text("sle_sqlserver");
  sqlca.database_name = "master";
  sqlca.login_id = as_logid;
  // The application's own login has a fixed password; any other login uses the typed one.
  sqlca.login_password = sqlca.login_id == is_logid ? is_pass : text("sle_password");
  sqlca.auto_commit = true;
  sqlca.connect();
  if (sqlca.result_code != 0) {
    services_.ui.show_message(globals_.gs_appname, "不能连接到数据库。");
    return false;
  }
  log("连接数据库成功");
  return true;
}

}  // namespace ui
