#include "tests/install/install_fixture.h"

#include <algorithm>
#include <fstream>
#include <regex>

#include "tests/common/application_globals.h"
#include "tests/common/install_log.h"

namespace install_tests {

ServerProbe::ServerProbe(int port, const std::string& login, const std::string& password)
    : connection_(port, login, password, "7.4") {
  EXPECT_TRUE(connection_.connected()) << connection_.diagnostics();
}

void ServerProbe::run(const std::string& sql) {
  EXPECT_TRUE(connection_.query(sql).has_value()) << sql << ": " << connection_.diagnostics();
}

std::vector<std::string> ServerProbe::rows(const std::string& sql) {
  std::vector<std::string> out;
  auto result = connection_.query(sql);
  EXPECT_TRUE(result.has_value()) << sql << ": " << connection_.diagnostics();
  if (!result) return out;
  for (const tdstest::OdbcRow& row : *result) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) line += "|";
      line += row[i].value_or("NULL");
    }
    out.push_back(line);
  }
  return out;
}

InstallFixture::InstallFixture()
    : platform_(standin_.root().string()), registry_(scratch_.path() / "registry.reg") {
  testing_support::set_up_globals(globals_, std::make_unique<rt::OdbcSession>(), &ui_);
  std::filesystem::create_directories(standin_.root() / "data");
  sa_ = std::make_unique<ServerProbe>(standin_.port(), "sa", standin_.sa_password());
  template_ = make_template("verava9");
}

InstallFixture::~InstallFixture() = default;

std::filesystem::path InstallFixture::make_template(const std::string& name,
                                                    TemplateOptions options) {
  return install_tests::make_template(*sa_, standin_.root(), name, options);
}

std::filesystem::path make_template(ServerProbe& sa, const std::filesystem::path& drive_root,
                                    const std::string& name, TemplateOptions options) {
  std::filesystem::create_directories(drive_root / "templates");
  for (const std::string& statement : testing_support::template_statements(name, options))
    sa.run(statement);
  return drive_root / "templates" / (name + ".dat");
}

void InstallFixture::open_installer(const std::function<void(ui::WMain&)>& operate) {
  w_main_ = std::make_unique<ui::WMain>(globals_, rt::Services{ui_, platform_, registry_});
  ui_.expect_window("w_main", [&](rt::HeadlessUi& ui, rt::Window& window) {
    auto& w = static_cast<ui::WMain&>(window);
    ui.type(w, "sle_sqlserver", standin_.server());
    ui.type(w, "sle_sqldbpath", data_folder_);
    ui.type(w, "sle_sourcedb", template_text_ ? *template_text_ : drive_path(template_));
    ui.type(w, "sle_password", standin_.sa_password());
    operate(w);
  });
  ui_.open_window(*w_main_);
}

std::string InstallFixture::drive_path(const std::filesystem::path& local) const {
  const std::filesystem::path relative = local.lexically_relative(standin_.root());
  if (relative.empty() || *relative.begin() == "..") return local.string();
  std::string path = "c:";
  for (const auto& part : relative) path += "\\" + part.string();
  return path;
}

void InstallFixture::press_install(ui::WMain& w) { ASSERT_TRUE(ui_.click(w, "cb_1")); }

void InstallFixture::expect_check_code(std::vector<std::string> attempts, bool cancel) {
  ui_.expect_window("w_input_check_num", [attempts, cancel](rt::HeadlessUi& ui, rt::Window& d) {
    for (const std::string& attempt : attempts) {
      ui.type(d, "sle_1", attempt.empty() ? ui.text(d, "st_4") : attempt);
      ui.click(d, "cb_ok");
    }
    if (cancel) ui.click(d, "cb_cancel");
  });
}

std::vector<std::string> InstallFixture::log_lines(ui::WMain& w) const {
  return testing_support::log_lines_of(w.text("mle_1"));
}

std::vector<std::string> InstallFixture::message_texts() const {
  std::vector<std::string> out;
  for (const auto& m : ui_.messages()) out.push_back(m.title + "|" + m.text);
  return out;
}

std::vector<std::string> InstallFixture::databases() {
  return sa_->rows("select name from master.dbo.sysdatabases where dbid > 4 order by name");
}

void InstallFixture::install_a_store_with_its_own_row() {
  open_installer([&](ui::WMain& w) { ASSERT_TRUE(w.wf_installdb()); });
  sa_->run(
      "insert into verava9.dbo.t_sys_system (sys_var_id, sys_var_name, sys_var_value, "
      "sys_ver_flag, sys_inited) values ('OldShop', N'旧店', '7', '', '1')");
  ui_ = rt::HeadlessUi();
}

std::vector<std::string> InstallFixture::old_row(ServerProbe& sa) {
  return sa.rows(
      "select sys_var_id, sys_var_name, sys_var_value, sys_ver_flag, sys_inited from "
      "verava9.dbo.t_sys_system where sys_var_id = 'OldShop'");
}

std::vector<std::string> InstallFixture::backup_files() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(standin_.root() / "data"))
    if (entry.path().extension() == ".bak") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());  // the time in their names
  return names;
}

bool InstallFixture::file_on_drive(const std::string& relative) const {
  return std::filesystem::is_regular_file(standin_.root() / relative);
}

}  // namespace install_tests
