// The administrator's password read from standard input appears in nothing dbinstall writes,
// not even where the server's own messages would carry it. The passwords are words of those
// messages: "for" (in "Login failed for user ..." and in the fault's text below), too short
// for the session's own scrubbing, and "user".
#include <fstream>
#include <sstream>

#include "tests/cli/cli_fixture.h"

namespace cli_tests {
namespace {

class PasswordOnStandardInput : public CliFixture {
 protected:
  PasswordOnStandardInput() : CliFixture("for") {}

  ProcessResult run_with(const std::string& password) {
    ProcessInput input;
    input.environment["DBINSTALL_ADMIN_PASSWORD"] = std::nullopt;
    input.standard_input = password + "\n";
    return dbinstall(install_arguments({"--password-file", "-", "--json", "--sql-log", "sql.log"}),
                     input);
  }

  void expect_nowhere(const ProcessResult& result, const std::string& password) {
    EXPECT_EQ(result.out.find(password), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find(password), std::string::npos) << result.err;
    std::ifstream log("sql.log");
    std::ostringstream text;
    text << log.rdbuf();
    EXPECT_EQ(text.str().find(password), std::string::npos) << text.str();
    // The support log holds the run, but not the password.
    const std::string support_log = support_log_of(result.err);
    EXPECT_NE(support_log.find(" sql connect sa"), std::string::npos) << result.err;
    EXPECT_EQ(support_log.find(password), std::string::npos) << support_log;
  }
};

TEST_F(PasswordOnStandardInput, RightPasswordAndAServerErrorThatHoldsIt) {
  standin_.set_faults("fail 3201 16 /RESTORE DATABASE/ Cannot open backup device for restore.\n");
  ProcessResult result = run_with("for");
  EXPECT_EQ(result.exit_code, 7) << result.err;  // connected: the password was right
  expect_nowhere(result, "for");
  nlohmann::json report = report_of(result);
  EXPECT_EQ(report["failed_step"], "装载系统模板数据库...");
  EXPECT_EQ(report["server_error"], "(message withheld: it contains the administrator's password)");
}

TEST_F(PasswordOnStandardInput, WrongPassword) {
  ProcessResult result = run_with("user");
  EXPECT_EQ(result.exit_code, 4) << result.err;
  expect_nowhere(result, "user");
  nlohmann::json report = report_of(result);
  EXPECT_EQ(report["outcome"], "connection-refused");
  EXPECT_FALSE(report["server_error"].is_null());
}

}  // namespace
}  // namespace cli_tests
