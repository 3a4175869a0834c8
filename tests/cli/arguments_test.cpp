// The command line: every bad one ends with one line on standard error and exit status 2
// before anything reaches the server; --help and --version.
#include "cli/arguments.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>

#include "cli/config_file.h"
#include "cli/entry_table.h"
#include "cli/exit_codes.h"
#include "tests/cli/dbinstall_process.h"
#include "tests/common/scratch_directory.h"

namespace cli_tests {
namespace {

// A server address that records whether anybody connected.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(::listen(fd_, 8), 0);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }
  std::string server() const { return "127.0.0.1," + std::to_string(port_); }
  bool was_contacted() {
    int client = ::accept(fd_, nullptr, nullptr);
    if (client >= 0) ::close(client);
    return client >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

struct BadArguments {
  const char* name;
  std::vector<std::string> arguments;  // after --server
  std::string error;                   // the whole line on standard error
};

// Test names and failure messages name the case.
void PrintTo(const BadArguments& c, std::ostream* out) { *out << c.name; }

class BadArgumentsTest : public ::testing::TestWithParam<BadArguments> {
 protected:
  testing_support::ScratchDirectory scratch_;
};

TEST_P(BadArgumentsTest, OneLineAndStatusTwoWithoutTouchingTheServer) {
  std::ofstream("settings.ini") << "[dbinstall]\nlogin=sa\ncolour=blue\n";
  std::ofstream("secret.ini") << "[dbinstall]\npassword=hunter2\n";
  std::ofstream("empty.ini") << "[dbinstall]\nserver=x\ndatabasename=\n";
  Listener server;
  std::vector<std::string> arguments = {"--server", server.server(), "--template", "/dev/null"};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  ProcessResult result =
      run_dbinstall({.arguments = arguments, .environment = {{"DBINSTALL_ADMIN_PASSWORD", "pw"}}});
  EXPECT_EQ(result.exit_code, static_cast<int>(cli::ExitCode::bad_arguments));
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "dbinstall: " + GetParam().error + "\n");
  EXPECT_EQ(result.err.find("hunter2"), std::string::npos);
  EXPECT_FALSE(server.was_contacted());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadArgumentsTest,
    ::testing::Values(
        BadArguments{"UnknownFlag", {"--colour", "blue"}, "unknown option --colour (see --help)"},
        BadArguments{"TwoChainModes",
                     {"--chain-mode", "single", "--chain-mode=branch"},
                     "--chain-mode: two chain modes given; give one"},
        // A password typed where a value belongs is never repeated.
        BadArguments{"UnknownChainMode",
                     {"--chain-mode", "hunter2"},
                     "--chain-mode: give single, headquarters or branch"},
        BadArguments{"MissingValueAtTheEnd", {"--login"}, "--login needs a value"},
        BadArguments{"MissingValueBeforeAnOption",
                     {"--data-folder", "--dry-run"},
                     "--data-folder needs a value"},
        BadArguments{"EmptyValue", {"--data-folder="}, "--data-folder needs a value"},
        BadArguments{"OptionGivenTwice", {"--login", "sa", "--login=sb"}, "--login given twice"},
        BadArguments{"SwitchWithAValue", {"--dry-run=yes"}, "--dry-run takes no value"},
        BadArguments{"PositionalArgument",
                     {"hunter2"},
                     "unexpected argument in position 5 (every entry is given as an option; "
                     "see --help)"},
        BadArguments{"PasswordAsAFlag",
                     {"--password=hunter2"},
                     "--password: the password is never taken from the command line; set "
                     "DBINSTALL_ADMIN_PASSWORD or use --password-file"},
        BadArguments{"ShortPasswordFlag",
                     {"-phunter2"},
                     "-p: the password is never taken from the command line; set "
                     "DBINSTALL_ADMIN_PASSWORD or use --password-file"},
        BadArguments{"MisspeltOptionHoldingAValue",
                     {"--pasword=hunter2"},
                     "unknown option --pasword (see --help)"},
        BadArguments{"PasswordInPlaceOfItsFile",
                     {"--password-file", "hunter2"},
                     "--password-file: cannot read the file it names: No such file or directory"},
        BadArguments{"PasswordInPlaceOfTheConfigFile",
                     {"--config", "hunter2"},
                     "--config: cannot read the file it names: No such file or directory"},
        BadArguments{"PasswordInPlaceOfTheStatementLog",
                     {"--sql-log", "no-such-folder/hunter2"},
                     "--sql-log: cannot write the file it names"},
        BadArguments{"UnknownConfigKey",
                     {"--config", "settings.ini"},
                     "--config: settings.ini line 3: unknown key 'colour'"},
        BadArguments{"ConfigKeyWithoutValue",
                     {"--config", "empty.ini"},
                     "--config: empty.ini line 3: databasename has no value"},
        BadArguments{"UnknownEncryption",
                     {"--encrypt", "always"},
                     "--encrypt: give optional, mandatory or strict"},
        BadArguments{"TrustNeitherYesNorNo",
                     {"--trust-server-certificate=maybe"},
                     "--trust-server-certificate: give yes or no"},
        BadArguments{"PasswordInTheConfig",
                     {"--config", "secret.ini"},
                     "--config: secret.ini line 2: the password is never read from the "
                     "configuration; use password-file"}),
    [](const auto& info) { return std::string(info.param.name); });

// The settings file's [connection] is read by the window too; a value there that does not read
// would leave the driver's default without a word.
TEST(DbinstallConnectionSettings, AValueThatDoesNotReadStopsTheRun) {
  testing_support::ScratchDirectory scratch;
  std::ofstream("dbinstall.ini") << "[connection]\nencrypt=always\n";
  Listener server;
  ProcessResult result =
      run_dbinstall({.arguments = {"--server", server.server(), "--template", "/dev/null"},
                     .environment = {{"DBINSTALL_ADMIN_PASSWORD", "pw"}}});
  EXPECT_EQ(result.exit_code, static_cast<int>(cli::ExitCode::bad_arguments));
  EXPECT_EQ(result.err,
            "dbinstall: dbinstall.ini [connection]: encrypt: give optional, mandatory or "
            "strict\n");
  EXPECT_FALSE(server.was_contacted());
}

// Only a missing settings file means the defaults: with one stray NUL byte the database it
// names would silently become the default one, another store's perhaps.
TEST(DbinstallSettingsFile, OneThatIsThereButUnusableStopsTheRun) {
  testing_support::ScratchDirectory scratch;
  const char raw[] = "[database]\ndatabasename=shop_b\x00\n";
  std::ofstream("dbinstall.ini", std::ios::binary) << std::string(raw, sizeof raw - 1);
  Listener server;
  ProcessResult result = run_dbinstall(
      {.arguments = {"--server", server.server(), "--template", "/dev/null", "--replace-existing"},
       .environment = {{"DBINSTALL_ADMIN_PASSWORD", "pw"}}});
  EXPECT_EQ(result.exit_code, static_cast<int>(cli::ExitCode::bad_arguments));
  EXPECT_EQ(result.err,
            "dbinstall: the settings file dbinstall.ini holds NUL bytes: it is no settings text; "
            "mend or remove it (only a missing file means the defaults)\n");
  EXPECT_FALSE(server.was_contacted());
}

// A name the server would refuse stops the run before anything is sent, with the reason: an
// empty databasename= would otherwise create a database named '', a long name fail only at
// CREATE DATABASE, after the logins exist.
TEST(DbinstallNames, ANameTheServerWouldRefuseStopsTheRun) {
  struct Case {
    std::string settings;
    std::vector<std::string> more;
    std::string error;
  };
  const std::string long_login(129, 'l');
  for (const Case& c : {
           Case{"[database]\ndatabasename=\n",
                {},
                "the database name is empty; SQL Server would not take it: mend dbinstall.ini "
                "[database] databasename (nothing was sent to the server)"},
           Case{"[database]\nlogid=" + long_login + "\n",
                {},
                "the application login is longer than 128 characters; SQL Server would not take "
                "it: mend dbinstall.ini [database] logid (nothing was sent to the server)"},
           Case{"",
                {"--login", "a:" + long_login},
                "the administrator login is longer than 128 characters; SQL Server would not "
                "take it: mend --login (nothing was sent to the server)"},
           Case{"[database]\ndatabasename=tempdb\n",
                {"--replace-existing"},
                "the database name 'tempdb' is the name of a SQL Server system database; SQL "
                "Server would not take it: mend dbinstall.ini [database] databasename (nothing "
                "was sent to the server)"},
       }) {
    SCOPED_TRACE(c.error);
    testing_support::ScratchDirectory scratch;
    std::ofstream("dbinstall.ini") << c.settings;
    Listener server;
    std::vector<std::string> arguments = {"--server", server.server(), "--template", "/dev/null"};
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());
    ProcessResult result = run_dbinstall(
        {.arguments = arguments, .environment = {{"DBINSTALL_ADMIN_PASSWORD", "pw"}}});
    EXPECT_EQ(result.exit_code, static_cast<int>(cli::ExitCode::bad_arguments));
    EXPECT_EQ(result.err, "dbinstall: " + c.error + "\n");
    EXPECT_FALSE(server.was_contacted());
  }
}

TEST(Help, IsAManualPageWithEveryExitStatus) {
  ProcessResult result = run_dbinstall({.arguments = {"--help"}});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  for (const char* section :
       {"NAME\n", "SYNOPSIS\n", "DESCRIPTION\n", "OPTIONS\n", "PASSWORD\n", "OUTPUT\n",
        "EXIT STATUS\n", "ENVIRONMENT\n", "FILES\n", "EXAMPLES\n"})
    EXPECT_NE(result.out.find(section), std::string::npos) << section;
  for (const cli::ExitCodeInfo& info : cli::exit_code_table()) {
    std::string entry = "    " + std::to_string(static_cast<int>(info.code));
    entry.resize(8, ' ');
    EXPECT_NE(result.out.find(entry + std::string(info.outcome) + "\n"), std::string::npos)
        << info.outcome;
  }
}

// Each row of the entry table: its option and its configuration key set the same entry (the
// command line winning), and the manual page names its option.
TEST(EntryRows, OptionAndConfigurationKeyReachTheSameEntry) {
  testing_support::ScratchDirectory scratch;
  const std::string help = run_dbinstall({.arguments = {"--help"}}).out;
  for (const cli::EntryRow& row : cli::kEntryRows) {
    SCOPED_TRACE(std::string(row.option));
    const std::string config = (scratch.path() / "entries.ini").string();
    std::ofstream(config) << "[dbinstall]\n" << row.config_key << "=from-file\n";
    cli::ParsedArguments parsed = cli::parse_arguments({"--config", config});
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(cli::apply_config_file(parsed.options), "");
    EXPECT_EQ(parsed.options.entries.*row.given, "from-file");

    parsed = cli::parse_arguments({std::string(row.option), "typed", "--config", config});
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(cli::apply_config_file(parsed.options), "");
    EXPECT_EQ(parsed.options.entries.*row.given, "typed");

    EXPECT_NE(help.find("    " + std::string(row.option) + " "), std::string::npos);
  }
}

// An empty login is Windows authentication, so it is a value of its own, as is the switch to
// mixed mode; both come from the command line or the configuration alike.
TEST(DbinstallWindowsAuthenticationOptions, AnEmptyLoginAndTheMixedModeSwitchAreTaken) {
  testing_support::ScratchDirectory scratch;
  const std::string config = (scratch.path() / "windows.ini").string();
  std::ofstream(config) << "[dbinstall]\nlogin=\nenable-mixed-mode=yes\n";
  const std::vector<std::vector<std::string>> lines = {
      {"--login=", "--enable-mixed-mode"},
      {"--login", "", "--enable-mixed-mode"},
      {"--config", config},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line.front());
    cli::ParsedArguments parsed = cli::parse_arguments(line);
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(cli::apply_config_file(parsed.options), "");
    EXPECT_EQ(parsed.options.entries.login, "");
    EXPECT_EQ(parsed.options.enable_mixed_mode, true);
  }
  std::ofstream(config) << "[dbinstall]\nenable-mixed-mode=perhaps\n";
  cli::ParsedArguments parsed = cli::parse_arguments({"--config", config});
  EXPECT_EQ(cli::apply_config_file(parsed.options), "--config: " + config +
                                                        " line 2: enable-mixed-mode: give yes "
                                                        "or no");
}

// Every key of --config's section besides the entries': the command line wins over the
// file, the file fills what the command line left, and a key without a value is refused by
// its name.
struct ConfigKey {
  const char* key;
  std::string from_file, typed;  // two values that read
  std::vector<std::string> typed_arguments;
  std::function<std::string(const cli::Options&)> read;  // "" when unset
};
void PrintTo(const ConfigKey& c, std::ostream* out) { *out << c.key; }

std::string connection_value(const cli::Options& options, std::string_view key) {
  std::string value;
  for (const auto& [given, v] : options.connection)
    if (given == key) value += (value.empty() ? "" : ",") + v;
  return value;
}

class ConfigKeys : public ::testing::TestWithParam<ConfigKey> {
 protected:
  std::string error_with(const std::vector<std::string>& arguments, const std::string& line) {
    std::ofstream(config_) << "[dbinstall]\n" << line << "\n";
    std::vector<std::string> all = arguments;
    all.insert(all.end(), {"--config", config_.string()});
    parsed_ = cli::parse_arguments(all);
    EXPECT_EQ(parsed_.error, "");
    return cli::apply_config_file(parsed_.options);
  }

  testing_support::ScratchDirectory scratch_;
  std::filesystem::path config_ = scratch_.path() / "dbinstall-config.ini";
  cli::ParsedArguments parsed_;
};

TEST_P(ConfigKeys, TheCommandLineWinsAndAnEmptyValueIsRefused) {
  const ConfigKey& c = GetParam();
  const std::string line = std::string(c.key) + "=" + c.from_file;
  ASSERT_EQ(error_with({}, line), "");
  EXPECT_EQ(c.read(parsed_.options), c.from_file);
  ASSERT_EQ(error_with(c.typed_arguments, line), "");
  EXPECT_EQ(c.read(parsed_.options), c.typed);
  EXPECT_EQ(error_with(c.typed_arguments, std::string(c.key) + "="),
            "--config: " + config_.string() + " line 2: " + c.key + " has no value");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ConfigKeys,
    ::testing::Values(
        ConfigKey{"chain-mode",
                  "branch",
                  "single",
                  {"--chain-mode", "single"},
                  [](const cli::Options& o) {
                    return o.entries.chain_mode
                               ? std::string(cli::chain_mode_name(*o.entries.chain_mode))
                               : "";
                  }},
        ConfigKey{"replace-existing",
                  "no",
                  "yes",
                  {"--replace-existing"},
                  [](const cli::Options& o) -> std::string {
                    if (!o.replace_existing) return "";
                    return *o.replace_existing ? "yes" : "no";
                  }},
        ConfigKey{"password-file",
                  "file.txt",
                  "-",
                  {"--password-file", "-"},
                  [](const cli::Options& o) { return o.password_file.value_or(""); }},
        ConfigKey{"sql-log",
                  "file.sql",
                  "typed.sql",
                  {"--sql-log", "typed.sql"},
                  [](const cli::Options& o) { return o.sql_log.value_or(""); }},
        ConfigKey{"server",
                  "file-server",
                  "typed-server",
                  {"--server", "typed-server"},
                  [](const cli::Options& o) { return o.entries.server.value_or(""); }},
        ConfigKey{"encrypt",
                  "strict",
                  "optional",
                  {"--encrypt", "optional"},
                  [](const cli::Options& o) { return connection_value(o, "encrypt"); }},
        ConfigKey{
            "trust-server-certificate",
            "yes",
            "no",
            {"--trust-server-certificate", "no"},
            [](const cli::Options& o) { return connection_value(o, "trustservercertificate"); }},
        ConfigKey{
            "hostname-in-certificate",
            "file.example",
            "typed.example",
            {"--hostname-in-certificate", "typed.example"},
            [](const cli::Options& o) { return connection_value(o, "hostnameincertificate"); }}),
    [](const auto& info) {
      std::string name = info.param.key;
      std::erase(name, '-');
      return name;
    });

TEST(Version, NamesTheProgramAndItsVersion) {
  ProcessResult result = run_dbinstall({.arguments = {"--version"}});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "dbinstall 1.0.0.1\n");
}

}  // namespace
}  // namespace cli_tests
