// The window's starting state: instance values from the settings file, the entry fields
// from the machine, the registry and the current directory.
#include "runtime/profile.h"
#include "runtime/strings.h"
#include "ui/main/sql_data_root.h"
#include "ui/main/sql_instances.h"
#include "ui/main/w_main.h"

namespace ui {

namespace {
constexpr const char* kSettingsFile = "dbinstall.ini";
constexpr const char* kServerKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\MSSQLServer";
constexpr const char* kSetupKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\Setup";
// The box for a settings file that is there but cannot be used.
std::string settings_problem_text(const rt::SettingsFileProblem& problem) {
  using Kind = rt::SettingsFileProblem::Kind;
  std::string reason;
  switch (problem.kind) {
    case Kind::NotAFile:
      reason = "不是一个文件。";
      break;
    case Kind::Unreadable:
      reason = "不能读取：" + problem.detail + "。";
      break;
    case Kind::NotText:
      reason = "含有空字符（NUL），不是设置文本。";
      break;
    case Kind::Undecodable:
      reason = "不是 UTF-8、UTF-16 或 GB18030 编码的文本。";
      break;
  }
  return "设置文件 " + problem.path + " " + reason +
         "\r\n请改正或删除这个文件，然后重新启动安装程序。";
}

}  // namespace

void WMain::wf_init() {
  // A settings file that is there but unusable would silently give the defaults, another
  // database's name among them.
  if (auto problem = rt::settings_file_problem(kSettingsFile)) {
    settings_problem = settings_problem_text(*problem);
    services_.ui.show_message("警告", *settings_problem);
  }
  is_dbname = rt::read_profile(kSettingsFile, "database", "databasename", globals_.gs_dbname);
  is_logid = rt::read_profile(kSettingsFile, "database", "logid", "verava9");
  is_pass = "wnqzpte";
  is_dataname =
      rt::read_profile(kSettingsFile, "database", "dataname", globals_.gs_dbname + "_Data");
  is_logname = rt::read_profile(kSettingsFile, "database", "logname", globals_.gs_dbname + "_Log");
  ib_backupold =
      rt::trim_text(rt::read_profile(kSettingsFile, "database", "backupold", "1")) != "0";

  std::string ls_tmp;
  // Read as the window always has; the value reaches no field.
  services_.registry.read(kServerKey, "DefaultDomain", ls_tmp);

  ls_tmp = default_server_name(services_.platform.computer_name(), services_.registry);
  set_text("sle_sqlserver", ls_tmp);
  if (rt::trim_text(text("sle_sqlserver")).empty()) {
    services_.ui.show_message(
        "提示", "在本台机器上找不到MSS SQL Server, \r\n运行此程序需要安装MSS SQL Server。");
  }

  // An absent value leaves the computer name, which holds no drive colon. SQL Server 2005 and
  // later keep the value under their instance's key instead.
  if (!services_.registry.read(kSetupKey, "SQLDataRoot", ls_tmp)) {
    if (auto root = instance_data_root(services_.registry)) ls_tmp = *root;
  }
  if (rt::find_text(ls_tmp, ":") == 0) ls_tmp = "D:";
  set_text("sle_sqldbpath", ls_tmp + "\\data");

  ls_tmp = services_.platform.current_directory();
  is_cur_dir = ls_tmp;
  set_text("sle_sourcedb", ls_tmp + services_.platform.separator() + is_dbname + ".dat");
  set_text("sle_sa", "sa");
  set_text("sle_password", "");
}

}  // namespace ui
