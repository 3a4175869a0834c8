#include "tests/windows/server_probe.h"

#include <filesystem>

#include "tests/common/template_database.h"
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

std::string make_template(ServerProbe& sa) {
  std::filesystem::create_directories("C:\\templates");
  for (const std::string& statement : testing_support::template_statements("verava9"))
    sa.run(statement);
  return "C:\\templates\\verava9.dat";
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
