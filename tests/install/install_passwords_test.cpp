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

// The server's error shows whole in the failure exit, although the administrator's password
// is a word of it, a piece of it or a single character of it: the password was never in it.
TEST_F(InstallFixture, APasswordThatIsAWordOfTheErrorLeavesTheErrorWhole) {
  const std::string error = "'verava9' is not a valid login or you do not have permission.";
  standin_.set_faults("fail 15007 16 /sp_addsrvrolemember N'/ " + error + "\n");
  const char* passwords[] = {"verava9", "valid login", "not", "a", "'", "permission."};
  for (std::size_t i = 0; i < std::size(passwords); ++i) {
    const std::string login = "installer" + std::to_string(i);
    SCOPED_TRACE(passwords[i]);
    sa_->run("exec sp_addlogin '" + login + "', " + string_literal(passwords[i]));
    sa_->run("exec sp_addsrvrolemember '" + login + "', 'sysadmin'");
    ui_ = rt::HeadlessUi();
    bool result = true;
    open_installer([&](ui::WMain& w) {
      ui_.type(w, "sle_sa", login);
      ui_.type(w, "sle_password", passwords[i]);
      result = w.wf_installdb();
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(w_main_->text("st_info"), "开始创建新数据库...    安装失败:" + error);
    EXPECT_EQ(log_lines(*w_main_).back(), error);
  }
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
