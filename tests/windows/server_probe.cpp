#include "tests/windows/server_probe.h"

#include <filesystem>

#include "tests/windows/raw_registry.h"

namespace windows_tests {

ServerProbe::ServerProbe(const WineStandin& standin, const std::string& login,
                         const std::string& password) {
  session_.server_name = standin.server();
  session_.database_name = "master";
  session_.login_id = login;
  session_.login_password = password;
  session_.auto_commit = true;
  session_.connect();
  EXPECT_EQ(session_.result_code, 0) << session_.error_text;
}

void ServerProbe::run(const std::string& sql) {
  session_.execute_immediate(sql);
  EXPECT_EQ(session_.result_code, 0) << sql << ": " << session_.error_text;
}

std::optional<std::vector<std::string>> ServerProbe::first_row(
    const std::string& sql, const std::vector<std::string>& inputs, std::size_t columns) {
  std::vector<std::string> row(columns);
  std::vector<rt::Session::Output> outputs;
  for (std::string& column : row) outputs.emplace_back(&column);
  session_.select_into(sql, inputs, outputs);
  EXPECT_NE(session_.result_code, -1) << sql << ": " << session_.error_text;
  if (session_.result_code != 0) return std::nullopt;
  return row;
}

bool ServerProbe::database_exists(const std::string& name) {
  return first_row("select name from master.dbo.sysdatabases where name = ?", {name}, 1)
      .has_value();
}

void make_template(ServerProbe& sa, const std::string& path) {
  std::filesystem::create_directories("C:\\templates");
  sa.run(
      "CREATE DATABASE tpl ON PRIMARY (NAME = N'verava9_data', FILENAME = "
      "N'c:\\templates\\tpl.mdf') LOG ON (NAME = N'verava9_log', FILENAME = "
      "N'c:\\templates\\tpl.ldf')");
  sa.run("USE tpl");
  sa.run(
      "CREATE TABLE t_sys_system (sys_var_id varchar(40) NOT NULL, sys_var_name nvarchar(60) "
      "NULL, sys_var_value nvarchar(60) NULL, sys_ver_flag varchar(10) NULL, sys_inited "
      "char(1) NULL)");
  sa.run(
      "INSERT INTO t_sys_system (sys_var_id, sys_var_name, sys_var_value, sys_ver_flag, "
      "sys_inited) VALUES ('Is_Distributed', N'旧值', '9', '', '0')");
  sa.run("USE master");
  sa.run("BACKUP DATABASE tpl TO DISK = N'" + path + "'");
  sa.run("DROP DATABASE tpl");
}

void remove_alias() {
  const std::wstring connect_to = L"SOFTWARE\\Microsoft\\MSSQLServer\\Client\\ConnectTo";
  for (const REGSAM view : {kView64, kView32}) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, connect_to.c_str(), 0, KEY_SET_VALUE | view, &key) ==
        ERROR_SUCCESS) {
      RegDeleteValueW(key, L"verava9");
      RegCloseKey(key);
    }
  }
}

}  // namespace windows_tests
