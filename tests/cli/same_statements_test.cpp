// dbinstall sends the window's statements: the same installation over an existing database,
// once through the installer window (headless backend, in this process, its session recorded
// from outside) and once by dbinstall (its statement log), gives the same lines.
#include <fstream>
#include <regex>
#include <sstream>

#include "install/password_mask.h"
#include "runtime/headless/headless_ui.h"
#include "runtime/odbc/odbc_session.h"
#include "runtime/posix/file_registry.h"
#include "runtime/posix/posix_platform.h"
#include "tests/cli/cli_fixture.h"
#include "tests/common/application_globals.h"
#include "tests/common/check_code.h"
#include "tests/common/install_log.h"
#include "tests/common/recorded_session.h"
#include "ui/main/w_main.h"

namespace cli_tests {
namespace {

using testing_support::without_backup_time;

class SameStatements : public CliFixture {
 protected:
  // The operator's installation in the window, with branch chosen and the code retyped.
  std::vector<std::string> install_through_the_window() {
    std::vector<std::string> sent;
    app::Globals globals;
    testing_support::set_up_globals(
        globals, std::make_unique<testing_support::RecordedSession<rt::OdbcSession>>(sent), nullptr,
        std::make_unique<testing_support::RecordedSession<rt::OdbcSession>>(sent));
    rt::HeadlessUi ui;
    rt::PosixPlatform platform(standin_.root().string());
    rt::FileRegistry registry(registry_file_);
    ui::WMain w_main(globals, rt::Services{ui, platform, registry});
    testing_support::retype_check_code_when_asked(ui);
    ui.expect_window("w_main", [&](rt::HeadlessUi& ui, rt::Window& w) {
      ui.type(w, "sle_sqlserver", standin_.server());
      ui.type(w, "sle_sqldbpath", "c:\\data");
      ui.type(w, "sle_sourcedb", "c:\\templates\\verava9.dat");
      ui.type(w, "sle_password", standin_.sa_password());
      ui.choose_radio(w, "rb_3");
      ui.click(w, "cb_1");
    });
    ui.open_window(w_main);
    EXPECT_EQ(ui.messages().back().text, "安装新数据库成功！");
    return sent;
  }
};

TEST_F(SameStatements, WindowAndDbinstallSendTheSameStatementsOverAnExistingDatabase) {
  install_once();
  std::vector<std::string> window = install_through_the_window();

  // The server is as the first installation left it again: the same database, the same logins.
  ProcessResult result = dbinstall(
      install_arguments({"--chain-mode", "branch", "--replace-existing", "--sql-log", "cli.sql"}));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  std::ifstream file("cli.sql");
  std::ostringstream text;
  text << file.rdbuf();

  // The old database's copies differ only in the time in their names; dbinstall, which keeps
  // a support log, also reads the server's version once; its log masks the passwords.
  window = without_backup_time(window);
  const install::PasswordMask mask({"wnqzpte"});
  for (std::string& line : window) line = mask(line);
  std::vector<std::string> cli = without_backup_time(lines_of(text.str()));
  std::erase(cli, "select @@VERSION, convert(nvarchar(128), serverproperty('Edition'))");
  EXPECT_EQ(cli, window);
  // The installation's distinctive statements are among them.
  for (const char* expected : {"Drop DATABASE verava9", "dbo.sp_droplogin verava9",
                               "BACKUP DATABASE verava9 TO DISK = N'c:\\data\\verava9_TIME.bak' "
                               "WITH COPY_ONLY, INIT",
                               "insert into t_sys_system ( sys_var_id , sys_var_name , "
                               "sys_var_value , sys_ver_flag , sys_inited ) values ( "
                               "'Is_Distributed' , '分店/配送中心' , '2' , '' , '1' ) "})
    EXPECT_NE(std::find(window.begin(), window.end(), expected), window.end()) << expected;
}

}  // namespace
}  // namespace cli_tests
