// Administrator passwords with any printable character: typed into the password field, each
// logs in and the whole installation runs.
#include "tests/install/install_fixture.h"

namespace install_tests {
namespace {

class InstallPasswords : public InstallFixture,
                         public ::testing::WithParamInterface<const char*> {};

std::string string_literal(const std::string& text) {
  std::string out = "N'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

TEST_P(InstallPasswords, TheTypedPasswordLogsInAndTheInstallationRuns) {
  const std::string password = GetParam();
  sa_->run("exec sp_addlogin 'installer', " + string_literal(password));
  sa_->run("exec sp_addsrvrolemember 'installer', 'sysadmin'");
  bool result = false;
  open_installer([&](ui::WMain& w) {
    ui_.type(w, "sle_sa", "installer");
    ui_.type(w, "sle_password", password);
    result = w.wf_installdb();
  });
  EXPECT_TRUE(result) << w_main_->text("st_info");
  EXPECT_EQ(message_texts(), std::vector<std::string>{"KorvaneV10|安装新数据库成功！"});
  EXPECT_EQ(databases(), std::vector<std::string>{"verava9"});
}

// Each holds what a connection-string parser reads specially: "};" ends a braced value for
// FreeTDS 1.3, "}}" is the ODBC escape, "{" opens a value, "=" and ";" separate, and blanks
// at the ends are trimmed by some parsers.
INSTANTIATE_TEST_SUITE_P(Passwords, InstallPasswords,
                         ::testing::Values("p};w", "};", "ends with }", "}", "{", "{starts", "a=b",
                                           "=", " lead", "trail ", " both ", "semi;colon", "}}",
                                           "{x};y}", "'quoted'", "\"dq\"", "back\\slash",
                                           "密码};单店", "%s%n", "P@ss w0rd!#$^&*()[]<>?/|~`"));

}  // namespace
}  // namespace install_tests
