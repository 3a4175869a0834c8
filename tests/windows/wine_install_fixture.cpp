#include "tests/windows/wine_install_fixture.h"

#include "tests/common/application_globals.h"
#include "tests/common/check_code.h"
#include "tests/common/install_log.h"

namespace windows_tests {

WineInstall::WineInstall() {
  remove_alias();
  testing_support::set_up_globals(globals_, std::make_unique<rt::OdbcSession>(), &ui_);
  sa_ = std::make_unique<ServerProbe>(standin_, "sa", standin_.sa_password());
  template_ = make_template(*sa_);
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

void WineInstall::expect_check_code() { testing_support::retype_check_code_when_asked(ui_); }

bool WineInstall::install() {
  bool result = false;
  open_installer([&](ui::WMain& w) { result = w.wf_installdb(); });
  return result;
}

std::vector<std::string> WineInstall::log_lines() const {
  return testing_support::log_lines_of(w_main_->text("mle_1"));
}

std::vector<std::string> WineInstall::message_texts() const {
  std::vector<std::string> out;
  for (const auto& m : ui_.messages()) out.push_back(m.title + "|" + m.text);
  return out;
}

bool WineInstall::database_exists(const std::string& name) { return sa_->database_exists(name); }

}  // namespace windows_tests
