// Neither password appears in anything dbinstall writes (standard output and error, the
// report, the statement log, the support log): not the administrator's, read from standard
// input, nor the application login's, which the login's creation carries. Where one stood as a
// word, the line stays with "******" in its place. The administrator's passwords are words of
// the server's own messages: "for" (in "Login failed for user ..." and in the faults' texts
// below), too short for the session's own scrubbing, and "user".
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/cli/cli_fixture.h"

namespace cli_tests {
namespace {

const std::string kApplicationPassword = "wnqzpte";

bool holds_word(const std::string& text, const std::string& word) {
  return std::regex_search(text, std::regex("(^|[^A-Za-z0-9_])" + word + "([^A-Za-z0-9_]|$)"));
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class DbinstallPasswords : public CliFixture {
 public:
  DbinstallPasswords() : CliFixture("for") {}

  ProcessResult run_with(const std::string& password, std::vector<std::string> more) {
    ProcessInput input;
    input.environment["DBINSTALL_ADMIN_PASSWORD"] = std::nullopt;
    input.standard_input = password + "\n";
    more.insert(more.end(), {"--password-file", "-", "--sql-log", "sql.log"});
    std::filesystem::create_directories(scratch_.path() / "tmp");
    input.environment["TMPDIR"] = (scratch_.path() / "tmp").string();
    return dbinstall(install_arguments(more), input);
  }

  // Every output of the run, by name: its standard output and error, the support log, and
  // every file in its working directory (the statement log, the registry) and temporary one.
  std::map<std::string, std::string> outputs(const ProcessResult& result) {
    std::map<std::string, std::string> all = {{"standard output", result.out},
                                              {"standard error", result.err},
                                              {"support log", support_log_of(result.err)}};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch_.path()))
      if (entry.is_regular_file()) all[entry.path().string()] = file_text(entry.path());
    EXPECT_TRUE(all.count((scratch_.path() / "sql.log").string()));
    return all;
  }

  void expect_nowhere(const ProcessResult& result, const std::string& password) {
    for (const auto& [name, text] : outputs(result)) {
      EXPECT_FALSE(holds_word(text, password)) << name << ":\n" << text;
      EXPECT_EQ(text.find(kApplicationPassword), std::string::npos) << name << ":\n" << text;
    }
  }

  // The login's creation is recorded, its password masked.
  void expect_masked_creation(const std::string& text) {
    EXPECT_TRUE(std::regex_search(text, std::regex("verava9.*'\\*\\*\\*\\*\\*\\*'"))) << text;
  }
};

struct ServerError {
  const char* name;
  const char* faults;
  const char* shown;  // as the report and the support log give it
};
void PrintTo(const ServerError& c, std::ostream* out) { *out << c.name; }

class ServerErrorsHoldingAPassword : public DbinstallPasswords,
                                     public ::testing::WithParamInterface<ServerError> {};

TEST_P(ServerErrorsHoldingAPassword, AreShownMasked) {
  standin_.set_faults(GetParam().faults);
  ProcessResult result = run_with("for", {"--json"});
  EXPECT_EQ(result.exit_code, 7) << result.err;  // connected: the password was right
  expect_nowhere(result, "for");
  EXPECT_EQ(report_of(result)["server_error"], GetParam().shown);
  expect_masked_creation(file_text(scratch_.path() / "sql.log"));
  const std::string support_log = support_log_of(result.err);
  EXPECT_NE(support_log.find(" sql connect sa"), std::string::npos) << result.err;
  EXPECT_NE(support_log.find(GetParam().shown), std::string::npos) << support_log;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ServerErrorsHoldingAPassword,
    ::testing::Values(
        ServerError{"Administrators",
                    "fail 3201 16 /RESTORE DATABASE/ Cannot open backup device for restore.\n",
                    "Cannot open backup device ****** restore."},
        ServerError{"Applications",
                    "fail 15247 16 /sp_addsrvrolemember N'/ No permission for wnqzpte, it said.\n",
                    "No permission ****** ******, it said."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DbinstallPasswords, DryRunPrintsTheLoginsCreationMasked) {
  for (bool json : {false, true}) {
    std::vector<std::string> more = {"--dry-run"};
    if (json) more.push_back("--json");
    ProcessResult result = run_with("for", more);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    expect_nowhere(result, "for");
    expect_masked_creation(json ? report_of(result)["dry_run_actions"].dump() : result.out);
  }
}

TEST_F(DbinstallPasswords, WrongPassword) {
  ProcessResult result = run_with("user", {"--json"});
  EXPECT_EQ(result.exit_code, 4) << result.err;
  expect_nowhere(result, "user");
  nlohmann::json report = report_of(result);
  EXPECT_EQ(report["outcome"], "connection-refused");
  EXPECT_FALSE(report["server_error"].is_null());
}

}  // namespace
}  // namespace cli_tests
