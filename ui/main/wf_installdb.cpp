// The install procedure: checks, a copy of an older database and its removal, the logins,
// the new database restored from the template, the chain mode, the client alias; after a
// failure once the old database may be gone, the old database put back from its copy.
#include <cstdint>

#include "ui/confirm/w_input_check_num.h"
#include "ui/main/sql_text.h"
#include "ui/main/w_main.h"

namespace ui {

namespace {

constexpr const char* kTemporaryCopy = "c:\\qm.tmp";
constexpr const char* kAliasKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\Client\\ConnectTo";

constexpr const char* kChainModeDelete =
    "Delete from t_sys_system where sys_var_id =\"Is_Distributed\" ";
constexpr const char* kChainModeInserts[] = {
    "insert into t_sys_system ( sys_var_id , sys_var_name , sys_var_value , sys_ver_flag , "
    "sys_inited ) values ( 'Is_Distributed' , '单店' , '0' , '' , '1' ) ",
    "insert into t_sys_system ( sys_var_id , sys_var_name , sys_var_value , sys_ver_flag , "
    "sys_inited ) values ( 'Is_Distributed' , '总部' , '1' , '' , '1' ) ",
    "insert into t_sys_system ( sys_var_id , sys_var_name , sys_var_value , sys_ver_flag , "
    "sys_inited ) values ( 'Is_Distributed' , '分店/配送中心' , '2' , '' , '1' ) ",
};
constexpr const char* kChainModeButtons[] = {"rb_1", "rb_2", "rb_3"};

}  // namespace

bool WMain::wf_installdb() {
  rt::Session& sqlca = *globals_.sqlca;
  rt::Ui& ui = services_.ui;
  rt::Platform& platform = services_.platform;

  std::string ls_sql;
  std::string ls_temp;
  const std::string ls_sourcedbfile = kTemporaryCopy;
  std::int16_t li_num = 0;
  std::string ls_ret = "0";
  OldDatabase old;  // what a late failure needs in order to put the old database back

  // Every return puts the normal pointer back.
  auto finish = [&](bool result) {
    ui.set_pointer(rt::Pointer::Normal);
    return result;
  };
  // The one failure exit of every server-side failure; `error` is the reason shown.
  auto fail_with = [&](const std::string& error) {
    set_status(text("st_info") + "    安装失败:" + error);
    log(text("st_info"));
    log(error);
    sqlca.disconnect();
    ui.show_message("警告", "安装新数据库失败。");
    put_back_old_database(old);
    return finish(false);
  };
  auto fail = [&] { return fail_with(sqlca.error_text); };
  auto run = [&](const std::string& sql) {
    ls_sql = sql;
    sqlca.execute_immediate(ls_sql);
    return sqlca.result_code;
  };

  const std::string dbname_id = sql_identifier(is_dbname);
  const std::string dbname_text = sql_quoted_content(is_dbname);
  const std::string logid_text = sql_quoted_content(is_logid);

  // Checks and removal of the old database.
  ui.set_pointer(rt::Pointer::Busy);
  sqlca.auto_commit = true;
  if (!platform.file_exists(text("sle_sourcedb"))) {
    ui.show_message("提示", "请选择数据库文件");
    return finish(false);
  }
  announce("开始安装系统数据库...");
  announce("正在连接数据库服务器...");
  if (!wf_connect_db(text("sle_sa"))) return finish(false);
  // Where the old data is, when an earlier run was cut off after copying it.
  old.earlier = log_earlier_copies();
  // Nothing on the server changes before the server has said the installation can complete.
  if (auto refusal = check_server()) return refuse(*refusal);

  announce("检测旧数据库及相关信息...");
  sqlca.select_into("select name from master.dbo.sysdatabases where name = ?", {is_dbname},
                    {&ls_temp});
  if (sqlca.result_code == -1) return fail();
  old.found = sqlca.result_code == 0;
  // Nothing of the name: if an earlier run removed it, its data is in that run's copy.
  old.nothing_to_keep = !old.found;
  if (old.found) {
    // Refused before the operator confirms: the drop would come before the login's removal.
    if (auto refusal = check_login_can_be_dropped()) return refuse(*refusal);

    WInputCheckNum check(ui, *globals_.message);
    ui.open_window(check);
    ls_ret = globals_.message->return_text;
    ui.set_pointer(rt::Pointer::Busy);
    if (ls_ret != "1") {
      sqlca.disconnect();
      return finish(false);
    }

    announce("检测旧数据库是否正在使用中...");
    sqlca.select_into(
        "select count ( a.spid ) from master.dbo.sysprocesses a , master.dbo.sysdatabases b "
        "where a.dbid =b.dbid and a.loginame = ? and b.name = ?",
        {is_logid, is_dbname}, {&li_num});
    if (li_num > 0) {
      ui.show_message("警告", "旧数据库正在被使用，请让所有用户退出应用系统，然后继续此操作。");
      announce("旧数据库正在被使用，不能安装新数据库。");
      sqlca.disconnect();
      return finish(false);
    }

    // A copy first, so that a failure after the drop does not cost the store its data.
    if (ib_backupold) {
      if (auto refusal = backup_old_database(old)) return refuse(*refusal);
    }
    announce("删除旧数据库及相关信息...");
    old.changing = true;
    if (run("Drop DATABASE " + dbname_id) == -1) {
      set_status("删除旧数据库及相关信息失败！" + sqlca.error_text);
      return fail();
    }
    old.dropped = true;
    if (run("dbo.sp_droplogin " + sql_name_argument(is_logid)) == -1) {
      set_status("删除旧数据库及相关信息失败！" + sqlca.error_text);
      return fail();
    }
  }

  // The logins: an existing application login is no reason to stop.
  announce("开始创建新数据库...");
  old.changing = true;
  run("dbo.sp_addlogin '" + logid_text + "','" + sql_quoted_content(is_pass) + "'");
  if (run("dbo.sp_addsrvrolemember N'" + logid_text + "', sysadmin") != 0) return fail();
  run("dbo.sp_addlogin 'verava9','wnqzpte'");
  run("dbo.sp_addsrvrolemember 'verava9', sysadmin");

  sqlca.disconnect();
  wf_connect_db(is_logid);
  if (sqlca.result_code != 0) return fail();

  // The new database: both files in the typed folder, as typed.
  const std::string folder = sql_quoted_content(text("sle_sqldbpath"));
  const std::string data_file = folder + "\\" + dbname_text + "_Data.MDF";
  const std::string log_file = folder + "\\" + dbname_text + "_Log.LDF";
  if (run("CREATE DATABASE " + dbname_id + "  ON PRIMARY (NAME = N'" + dbname_text +
          "_Data', FILENAME = N'" + data_file +
          "' , SIZE = 12, FILEGROWTH = 30%) LOG ON (NAME = N'" + dbname_text +
          "_Log', FILENAME = N'" + log_file + "' , SIZE = 12, FILEGROWTH = 30%)") != 0)
    return fail();

  // The template goes to a fixed path the server reads it from.
  announce("安装系统信息...");
  if (platform.file_exists(ls_sourcedbfile)) {
    platform.set_file_attributes(ls_sourcedbfile, 0);
    platform.delete_file(ls_sourcedbfile);
  }
  if (!platform.copy_file(text("sle_sourcedb"), ls_sourcedbfile, false)) {
    std::string reason = platform.last_error();
    ui.show_message(globals_.gs_appname, "不能写文件到磁盘。");
    return fail_with(reason);
  }

  set_status("装载系统模板数据库...");
  ls_sql = "RESTORE DATABASE " + dbname_id + " FROM  DISK = N'" + ls_sourcedbfile +
           "' WITH  FILE = 1,  NOUNLOAD ,  STATS = 10,  RECOVERY ,  REPLACE " +
           ",MOVE 'verava9_log' TO N'" + log_file + "'" + ",MOVE 'verava9_data' TO N'" + data_file +
           "'";
  if (execute_showing_progress(ls_sql) != 0) return fail();

  log("创建系统用户信息...");
  if (run("exec dbo.sp_defaultdb N'" + logid_text + "', N'" + dbname_text + "'") != 0)
    return fail();
  if (run("use " + dbname_id) != 0) return fail();

  // The chain mode: one Is_Distributed row, the one of the checked radio button.
  sqlca.execute_statement(kChainModeDelete);
  for (int mode = 0; mode < 3; ++mode) {
    if (ui.checked(*this, kChainModeButtons[mode])) {
      sqlca.execute_statement(kChainModeInserts[mode]);
      break;
    }
  }
  log("设置连锁模式");
  if (sqlca.result_code != 0) return fail();

  sqlca.disconnect();
  announce("安装新数据库成功！");
  services_.registry.write(kAliasKey, "verava9", "DBMSSOCN,127.0.0.1,1433");
  if (platform.file_exists(ls_sourcedbfile)) {
    platform.set_file_attributes(ls_sourcedbfile, 0);
    platform.delete_file(ls_sourcedbfile);
  }
  // An installation has completed: no copy holds the only old data any more.
  for (const OldDatabaseCopy& copy : pending_copies(platform, text("sle_sqldbpath"), is_dbname))
    clear_pending(platform, copy.path);
  ui.set_pointer(rt::Pointer::Normal);
  ui.set_enabled(*this, "cb_1", false);
  ui.show_message(globals_.gs_appname, "安装新数据库成功！");
  return true;
}

}  // namespace ui
