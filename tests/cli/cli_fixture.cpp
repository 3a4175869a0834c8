#include "tests/cli/cli_fixture.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "install/texts.h"
#include "tests/common/install_log.h"

namespace cli_tests {

CliFixture::CliFixture(std::string sa_password, std::vector<std::string> standin_options,
                       std::string administrator)
    : standin_(std::move(sa_password), {}, std::move(standin_options)),
      registry_file_(scratch_.path() / "registry.reg") {
  // create_directories also succeeds when the folder is already there.
  std::filesystem::create_directories(standin_.root() / "data");
  sa_ = std::make_unique<install_tests::ServerProbe>(standin_.port(), administrator,
                                                     standin_.sa_password());
  template_ = install_tests::make_template(*sa_, standin_.root(), "verava9");
}

CliFixture::~CliFixture() = default;

// try_emplace keeps a password the caller set, including nullopt, which removes the variable. The
// drive root and the registry are always overwritten.
ProcessResult CliFixture::dbinstall(std::vector<std::string> arguments, ProcessInput input) {
  input.arguments = std::move(arguments);
  input.environment.try_emplace("DBINSTALL_ADMIN_PASSWORD", standin_.sa_password());
  input.environment["DBINSTALL_DRIVE_ROOT"] = standin_.root().string();
  input.environment["DBINSTALL_REGISTRY"] = registry_file_.string();
  // Relative paths the program writes, such as a --sql-log file, land in the scratch directory
  // unless the caller chose another directory.
  if (input.directory.empty()) input.directory = scratch_.path();
  return run_dbinstall(input);
}

// Example: `more` = {"--template", "x.dat"} gives --server S, --data-folder c:\data, then
// --template x.dat. Only an exact element counts as given, so "--template=x.dat" would not
// suppress the default.
std::vector<std::string> CliFixture::install_arguments(std::vector<std::string> more) const {
  std::vector<std::string> arguments;
  const std::pair<std::string, std::string> entries[] = {
      {"--server", standin_.server()},
      {"--data-folder", "c:\\data"},
      {"--template", "c:\\templates\\verava9.dat"}};
  for (const auto& [option, value] : entries) {
    if (std::find(more.begin(), more.end(), option) != more.end()) continue;
    arguments.insert(arguments.end(), {option, value});
  }
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

void CliFixture::install_once() {
  ProcessResult first = dbinstall(install_arguments());
  // A failed ASSERT here only returns from this helper; the test itself goes on unless it checks
  // HasFatalFailure.
  ASSERT_EQ(first.exit_code, 0) << first.err;
}

void CliFixture::make_store_database_without_login() {
  sa_->run(
      "CREATE DATABASE verava9 ON PRIMARY (NAME = N'verava9_data', FILENAME = "
      "N'c:\\data\\verava9_Data.MDF') LOG ON (NAME = N'verava9_log', FILENAME = "
      "N'c:\\data\\verava9_Log.LDF')");
  sa_->run(
      "CREATE TABLE verava9.dbo.t_sys_system (sys_var_id varchar(40) NOT NULL, sys_var_name "
      "nvarchar(60) NULL, sys_var_value nvarchar(60) NULL, sys_ver_flag varchar(10) NULL, "
      "sys_inited char(1) NULL)");
  sa_->run(
      "insert into verava9.dbo.t_sys_system (sys_var_id, sys_var_name, sys_var_value, "
      "sys_ver_flag, sys_inited) values ('OldShop', N'旧店', '7', '', '1')");
}

void CliFixture::add_sales() {
  // The unqualified CREATE TABLE lands in verava9 only because of this `use`. Switching back to
  // master afterwards leaves the probe's session outside verava9.
  sa_->run("use verava9");
  sa_->run("create table t_sales (id int, note nvarchar(20))");
  sa_->run("insert into t_sales (id, note) values (1, N'第一笔'), (2, N'第二笔')");
  sa_->run("use master");
}

std::vector<std::string> CliFixture::sales_in_copy(const std::string& path) {
  // The MOVE clauses give the restored copy its own files, so it does not collide with verava9's
  // files. It is dropped right after the read.
  sa_->run("restore database copy_check from disk = N'" + path +
           "' with move 'verava9_data' to N'c:\\data\\copy_check.mdf', move 'verava9_log' to "
           "N'c:\\data\\copy_check.ldf'");
  auto rows = sa_->rows("select id, note from copy_check.dbo.t_sales order by id");
  sa_->run("drop database copy_check");
  return rows;
}

std::vector<std::string> CliFixture::databases() {
  // dbid > 4 leaves out SQL Server's system databases.
  return sa_->rows("select name from master.dbo.sysdatabases where dbid > 4 order by name");
}

std::string CliFixture::chain_mode_row() {
  auto rows = sa_->rows(
      "select sys_var_id, sys_var_name, sys_var_value, sys_ver_flag, sys_inited from "
      "verava9.dbo.t_sys_system where sys_var_id = 'Is_Distributed'");
  // Anything but exactly one row yields a count such as "(0 rows)", so a mismatch shows how many
  // were found.
  return rows.size() == 1 ? rows[0] : "(" + std::to_string(rows.size()) + " rows)";
}

bool CliFixture::file_on_drive(const std::string& relative) const {
  return std::filesystem::is_regular_file(standin_.root() / relative);
}

// getline drops nothing but the final empty piece: "a\nb" and "a\nb\n" both give {"a", "b"}.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> log_lines_of(const std::string& text, std::vector<std::string>* progress) {
  // The template copy's and the restore's figures after their status texts.
  static const std::regex percentage(".*\\.\\.\\. [0-9]+%");
  std::vector<std::string> lines;
  for (std::string& line : lines_of(text)) {
    if (std::regex_match(line, percentage)) {
      if (progress != nullptr) progress->push_back(line);
      continue;
    }
    // rfind(x, 0) == 0 is a prefix test. Every line that starts with the support-log text is
    // dropped, not only the last.
    if (line.rfind(install::texts::kSupportLogLine, 0) == 0) continue;
    lines.push_back(testing_support::without_backup_time(line));
  }
  return lines;
}

std::string support_log_of(const std::string& output) {
  const std::string start(install::texts::kSupportLogLine);
  const std::vector<std::string> lines = lines_of(output);
  // Scanning from the end makes the last naming line win. A file that cannot be opened yields an
  // empty stream, hence "".
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (line->rfind(start, 0) != 0) continue;
    std::ifstream file(line->substr(start.size()), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  return {};
}

nlohmann::json report_of(const ProcessResult& result) {
  // With exceptions off, bad input gives a discarded value, which fails is_object. The EXPECT does
  // not stop the test.
  nlohmann::json report = nlohmann::json::parse(result.out, nullptr, /*allow_exceptions=*/false);
  EXPECT_TRUE(report.is_object()) << "standard output is not one JSON object:\n" << result.out;
  return report;
}

}  // namespace cli_tests
