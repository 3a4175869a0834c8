#include "tests/windows/wine_install_fixture.h"

#include "tests/windows/raw_registry.h"

namespace windows_tests {
namespace {

const std::wstring kConnectTo = L"SOFTWARE\\Microsoft\\MSSQLServer\\Client\\ConnectTo";

void remove_alias() {
  for (const REGSAM view : {kView64, kView32}) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kConnectTo.c_str(), 0, KEY_SET_VALUE | view, &key) ==
        ERROR_SUCCESS) {
      RegDeleteValueW(key, L"verava9");
      RegCloseKey(key);
    }
  }
}

}  // namespace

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

WineInstall::WineInstall() {
  remove_alias();
  globals_.sqlca = std::make_unique<rt::OdbcSession>();
  rt::Ui& ui = ui_;
  globals_.sqlca->set_wait_hook([&ui] { ui.keep_painting(); });
  globals_.message = std::make_unique<rt::MessageObject>();
  globals_.gs_appname = "KorvaneV10";
  globals_.gs_dbname = "verava9";
  sa_ = std::make_unique<ServerProbe>(standin_, "sa", standin_.sa_password());

  // The template: a backup of a database whose files have the names the restore moves.
  std::filesystem::create_directories("C:\\templates");
  sa_->run(
      "CREATE DATABASE tpl ON PRIMARY (NAME = N'verava9_data', FILENAME = "
      "N'c:\\templates\\tpl.mdf') LOG ON (NAME = N'verava9_log', FILENAME = "
      "N'c:\\templates\\tpl.ldf')");
  sa_->run("USE tpl");
  sa_->run(
      "CREATE TABLE t_sys_system (sys_var_id varchar(40) NOT NULL, sys_var_name nvarchar(60) "
      "NULL, sys_var_value nvarchar(60) NULL, sys_ver_flag varchar(10) NULL, sys_inited "
      "char(1) NULL)");
  sa_->run(
      "INSERT INTO t_sys_system (sys_var_id, sys_var_name, sys_var_value, sys_ver_flag, "
      "sys_inited) VALUES ('Is_Distributed', N'旧值', '9', '', '0')");
  sa_->run("USE master");
  sa_->run("BACKUP DATABASE tpl TO DISK = N'" + template_ + "'");
  sa_->run("DROP DATABASE tpl");
}

WineInstall::~WineInstall() { remove_alias(); }

void WineInstall::open_installer(const std::function<void(ui::WMain&)>& operate) {
  ui_ = rt::HeadlessUi();
  w_main_ = std::make_unique<ui::WMain>(globals_, rt::Services{ui_, platform_, registry_});
  ui_.expect_window("w_main", [&](rt::HeadlessUi& ui, rt::Window& window) {
    auto& w = static_cast<ui::WMain&>(window);
    ui.type(w, "sle_sqlserver", standin_.server());
    ui.type(w, "sle_sqldbpath", "c:\\data");
    ui.type(w, "sle_sourcedb", template_);
    ui.type(w, "sle_password", standin_.sa_password());
    operate(w);
  });
  ui_.open_window(*w_main_);
}

void WineInstall::expect_check_code() {
  ui_.expect_window("w_input_check_num", [](rt::HeadlessUi& ui, rt::Window& dialog) {
    ui.type(dialog, "sle_1", ui.text(dialog, "st_4"));
    ui.click(dialog, "cb_ok");
  });
}

bool WineInstall::install() {
  bool result = false;
  open_installer([&](ui::WMain& w) { result = w.wf_installdb(); });
  return result;
}

std::vector<std::string> WineInstall::log_lines() const {
  std::string text = w_main_->text("mle_1");
  EXPECT_EQ(text.rfind("none", 0), 0u);
  std::vector<std::string> lines;
  for (std::size_t start = 4; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> WineInstall::message_texts() const {
  std::vector<std::string> out;
  for (const auto& m : ui_.messages()) out.push_back(m.title + "|" + m.text);
  return out;
}

bool WineInstall::database_exists(const std::string& name) {
  return sa_->first_row("select name from master.dbo.sysdatabases where name = ?", {name}, 1)
      .has_value();
}

}  // namespace windows_tests
