// A whole installation through the Qt window, as an operator does it: Alt+I, a wrong check
// code, then the code read off the dialog and typed key by key, the message boxes answered
// with Enter, and Alt+E to leave.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "app/globals.h"
#include "qt_operator.h"
#include "runtime/odbc/odbc_session.h"
#include "runtime/posix/file_registry.h"
#include "runtime/posix/posix_platform.h"
#include "runtime/qt/qt_ui.h"
#include "tests/common/application_globals.h"
#include "tests/common/scratch_directory.h"
#include "tests/install/install_fixture.h"
#include "tests/support/standin_process.h"
#include "ui/main/w_main.h"

namespace install_tests {
namespace {

TEST(QtInstall, OverAnExistingDatabaseWithTheCheckCodeTypedFromTheDialog) {
  testing_support::ScratchDirectory scratch;
  testsupport::StandinProcess standin;
  std::filesystem::create_directories(standin.root() / "data");
  ServerProbe sa(standin.port(), "sa", standin.sa_password());
  std::filesystem::path template_path = make_template(sa, standin.root(), "verava9");
  // The older copy the installer must remove, with its login.
  sa.run("CREATE DATABASE verava9");
  sa.run("exec sp_addlogin 'verava9', 'wnqzpte'");

  rt::QtUi ui;
  rt::PosixPlatform platform(standin.root().string());
  rt::FileRegistry registry(scratch.path() / "registry.reg");
  app::Globals globals;
  testing_support::set_up_globals(globals, std::make_unique<rt::OdbcSession>(), &ui);
  ui::WMain w_main(globals, rt::Services{ui, platform, registry});

  qt_operator::ShownMessage wrong_code, success;
  QString code;
  qt_operator::Script op(std::chrono::seconds(30));
  op.wait_for_window("w_main")
      .call(
          [&] {
            // The fields the operator would correct for this server.
            ui.set_text(w_main, "sle_sqlserver", standin.server());
            ui.set_text(w_main, "sle_sqldbpath", "c:\\data");
            ui.set_text(w_main, "sle_sourcedb", template_path.string());
          },
          "fill the server fields")
      .type("sle_password", QString::fromStdString(standin.sa_password()))
      .click("rb_3")
      .press(Qt::Key_I, Qt::AltModifier)
      .wait_for_window("w_input_check_num")
      .type("sle_1", "x")
      .click("cb_ok")
      .dismiss_message(&wrong_code)
      .call(
          [&] {
            auto* shown = qobject_cast<QLabel*>(qt_operator::find_control("st_4"));
            auto* field = qobject_cast<QLineEdit*>(qt_operator::find_control("sle_1"));
            ASSERT_TRUE(shown && field);
            EXPECT_EQ(field->text(), "x");  // the wrong attempt stays in the field
            code = shown->text();
            field->selectAll();
            qt_operator::press(Qt::Key_Backspace);
            qt_operator::type("sle_1", code);
          },
          "type the shown code")
      .click("cb_ok")
      .dismiss_message(&success)
      .wait_for_window("w_main")
      .press(Qt::Key_E, Qt::AltModifier);
  op.start();
  EXPECT_TRUE(ui.open_window(w_main));
  EXPECT_TRUE(op.succeeded()) << op.failure().toStdString();

  EXPECT_EQ(wrong_code.title, "");
  EXPECT_EQ(wrong_code.text, "校验码输入不正确，请重新输入");
  EXPECT_EQ(code.size(), 4);
  EXPECT_EQ(success.title, "KorvaneV10");
  EXPECT_EQ(success.text, "安装新数据库成功！");
  EXPECT_EQ(ui.text(w_main, "st_info"), "安装新数据库成功！");
  EXPECT_FALSE(ui.enabled(w_main, "cb_1"));
  EXPECT_EQ(sa.rows("select sys_var_value from verava9.dbo.t_sys_system where sys_var_id = "
                    "'Is_Distributed'"),
            std::vector<std::string>{"2"});
}

}  // namespace
}  // namespace install_tests
