// Connects sqlca to the master database of the server named in the window.
#include "ui/main/w_main.h"

namespace ui {
namespace {

// Shown after "不能连接到数据库。" when the database driver did not trust the server's
// certificate: what went wrong and what the operator can do.
constexpr const char* kUntrustedCertificateText =
    "数据库服务器的证书不受本机信任，加密连接被拒绝。\r\n"
    "如果 SQL Server 就在本机上，请在服务器名中填写本机的计算机名、(local) 或 127.0.0.1 后重试；"
    "如果服务器在其他机器上，请为它安装受信任的证书，或把它的证书导入本机受信任的根证书颁发机构。";

}  // namespace

bool WMain::connect_master(const std::string& as_logid) {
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
  return sqlca.result_code == 0;
}

bool WMain::wf_connect_db(const std::string& as_logid) {
  if (!connect_master(as_logid)) {
    services_.ui.show_message(globals_.gs_appname, "不能连接到数据库。");
    if (globals_.sqlca->certificate_refused)
      services_.ui.show_message("警告", kUntrustedCertificateText);
    return false;
  }
  log("连接数据库成功");
  return true;
}

}  // namespace ui
