// dbinstall against the stand-in: a fresh server with a template, a scratch directory that
// is the program's working directory, and the environment that points the program at the
// stand-in's drives and at a registry stand-in of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/dbinstall_process.h"
#include "tests/common/scratch_directory.h"
#include "tests/install/install_fixture.h"
#include "tests/support/standin_process.h"

namespace cli_tests {

class CliFixture : public ::testing::Test {
 public:  // also to the preparations of table-driven cases
  // `standin_options` make the stand-in play another kind of server ("--version", "2008R2");
  // `administrator` is the login the fixture itself uses on it (a Windows login where the
  // server takes no SQL logins), with the password in `sa_password`.
  explicit CliFixture(std::string sa_password = "Sa-Passw0rd!",
                      std::vector<std::string> standin_options = {},
                      std::string administrator = "sa");
  ~CliFixture() override;

  // Runs dbinstall with `arguments`; the sa password is in DBINSTALL_ADMIN_PASSWORD unless
  // `input.environment` says otherwise.
  ProcessResult dbinstall(std::vector<std::string> arguments, ProcessInput input = {});
  // --server, --data-folder and --template for this stand-in (those `more` does not give
  // itself), then `more`.
  std::vector<std::string> install_arguments(std::vector<std::string> more = {}) const;
  // A first installation, which leaves the database and the application login behind.
  void install_once();
  // What an earlier installation leaves of the database: verava9 with the store's own row
  // ('OldShop', value 7) in t_sys_system.
  void make_store_database_without_login();
  // The store's own table t_sales in verava9, with two rows ("1|第一笔", "2|第二笔").
  void add_sales();
  // The rows of t_sales in the copy of the old database at `path` (on the server's disk).
  std::vector<std::string> sales_in_copy(const std::string& path);

  std::vector<std::string> databases();
  std::string chain_mode_row();
  bool file_on_drive(const std::string& relative) const;

  testing_support::ScratchDirectory scratch_;
  testsupport::StandinProcess standin_;
  std::unique_ptr<install_tests::ServerProbe> sa_;
  std::filesystem::path template_;
  std::filesystem::path registry_file_;
};

// The lines of a text (the last without a line end counts too).
std::vector<std::string> lines_of(const std::string& text);
// The progress-log lines of standard output: the percentage lines go to `progress`
// (when given) instead, the last line that names the support log is left out, and the time in
// the name of the old database's copy reads "TIME".
std::vector<std::string> log_lines_of(const std::string& text,
                                      std::vector<std::string>* progress = nullptr);
// The text of the support log file that the output's last log line names; "" when none is
// named or it cannot be read.
std::string support_log_of(const std::string& output);
// The report of a run with --json: all of standard output, one object.
nlohmann::json report_of(const ProcessResult& result);

}  // namespace cli_tests
