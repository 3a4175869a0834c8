// Every exit status of dbinstall's table, reached through the real program against the
// stand-in, with the report's outcome, failed step and server error. The one a server cannot
// bring about (an unknown ending) is decided from what the procedure showed: see
// procedure_reading_test.cpp.
#include "cli/exit_codes.h"

#include <fstream>
#include <functional>
#include <set>

#include "tests/cli/cli_fixture.h"

namespace cli_tests {
namespace {

using cli::ExitCode;

class ExitStatusTest;

struct ExitCase {
  const char* name;
  ExitCode code;
  std::function<void(ExitStatusTest&)> prepare;
  std::vector<std::string> arguments;  // after the entries for the stand-in
  std::optional<std::string> failed_step;
  std::optional<std::string> server_error;
  std::string password_override = "";  // non-empty: DBINSTALL_ADMIN_PASSWORD
  bool step_names_more = false;        // the failed step starts with `failed_step`
};

// Test names and failure messages name the case.
void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

class ExitStatusTest : public CliFixture, public ::testing::WithParamInterface<ExitCase> {
 public:
  std::unique_ptr<install_tests::ServerProbe> user_;  // a connection kept during the run
};

void nothing(ExitStatusTest&) {}

const ExitCase kCases[] = {
    {"Success", ExitCode::success, nothing, {}, std::nullopt, std::nullopt},
    {"BadArguments", ExitCode::bad_arguments, nothing, {"--bogus"}, std::nullopt, std::nullopt},
    {"TemplateMissing",
     ExitCode::template_missing,
     nothing,
     {"--template", "absent.dat"},
     std::nullopt,
     std::nullopt},
    {"ConnectionRefused",
     ExitCode::connection_refused,
     nothing,
     {},
     "正在连接数据库服务器...",
     "Login failed for user 'sa'. Unable to connect to data source",
     "wrong password"},
    {"DatabaseExists",
     ExitCode::database_exists,
     [](ExitStatusTest& t) { t.install_once(); },
     {},
     "检测旧数据库及相关信息...",
     std::nullopt},
    {"DatabaseInUse",
     ExitCode::database_in_use,
     [](ExitStatusTest& t) {
       t.install_once();
       t.user_ =
           std::make_unique<install_tests::ServerProbe>(t.standin_.port(), "verava9", "wnqzpte");
       t.user_->run("use verava9");
     },
     {"--replace-existing"},
     "检测旧数据库是否正在使用中...",
     std::nullopt},
    {"InstallationFailed",
     ExitCode::installation_failed,
     [](ExitStatusTest& t) {
       t.standin_.set_faults("fail 3201 16 /RESTORE DATABASE/ Cannot open backup device.\n");
     },
     {},
     "装载系统模板数据库...",
     "Cannot open backup device."},
    {"RefusedByCheck",
     ExitCode::refused_by_check,
     nothing,
     {"--data-folder", "c:\\nowhere"},
     "数据文件夹在数据库服务器上不存在：c:\\nowhere",
     std::nullopt},
    {"AnotherInstallation",
     ExitCode::another_installation,
     // Another installer's lock, held by a connection of its own as the installer holds it.
     [](ExitStatusTest& t) {
       t.user_ = std::make_unique<install_tests::ServerProbe>(t.standin_.port(), "sa",
                                                              t.standin_.sa_password());
       t.user_->run(
           "DECLARE @r int; EXEC @r = sp_getapplock @Resource = N'db_install_pos:verava9', "
           "@LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0");
     },
     {},
     "另一个安装程序正在安装数据库verava9（在计算机 ",
     std::nullopt,
     "",
     true},
    {"RegistryNotWritten",
     ExitCode::registry_not_written,
     // A registry stand-in the installer cannot read is never overwritten.
     [](ExitStatusTest& t) { std::ofstream(t.registry_file_) << "not a registry export\n"; },
     {},
     std::nullopt,
     std::nullopt},
};

TEST_P(ExitStatusTest, EndsWithItsStatusAndReport) {
  const ExitCase& c = GetParam();
  c.prepare(*this);
  std::vector<std::string> arguments = install_arguments(c.arguments);
  arguments.push_back("--json");
  ProcessInput input;
  if (!c.password_override.empty())
    input.environment["DBINSTALL_ADMIN_PASSWORD"] = c.password_override;
  ProcessResult result = dbinstall(arguments, input);

  EXPECT_EQ(result.exit_code, static_cast<int>(c.code)) << result.err;
  nlohmann::json report = report_of(result);
  EXPECT_EQ(report["exit_code"], static_cast<int>(c.code));
  EXPECT_EQ(report["outcome"], cli::exit_code_info(c.code).outcome);
  if (c.step_names_more) {
    ASSERT_TRUE(report["failed_step"].is_string());
    EXPECT_EQ(report["failed_step"].get<std::string>().rfind(*c.failed_step, 0), 0u)
        << report["failed_step"];
  } else {
    EXPECT_EQ(report["failed_step"], c.failed_step ? nlohmann::json(*c.failed_step) : nullptr);
  }
  EXPECT_EQ(report["server_error"], c.server_error ? nlohmann::json(*c.server_error) : nullptr);
  if (c.code == ExitCode::registry_not_written) {
    EXPECT_EQ(report["warnings"],
              nlohmann::json::array({"the registry value "
                                     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\Client"
                                     "\\ConnectTo\\verava9 could not be written"}));
    EXPECT_EQ(databases(), std::vector<std::string>{"verava9"});
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ExitStatusTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExitStatusTable, EveryStatusAServerCanCauseHasItsCase) {
  std::set<ExitCode> covered;
  for (const ExitCase& c : kCases) covered.insert(c.code);
  for (const cli::ExitCodeInfo& info : cli::exit_code_table()) {
    // Windows' token check, tested under Wine (tests/windows).
    if (info.code == ExitCode::unexpected || info.code == ExitCode::not_elevated) continue;
    EXPECT_TRUE(covered.count(info.code)) << info.outcome;
  }
}

}  // namespace
}  // namespace cli_tests
