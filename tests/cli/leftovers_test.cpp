// dbinstall leaves nothing in the temporary directory: ended by a signal that can be caught while
// the server holds a statement, it removes its private folder itself; killed outright, the next
// run removes the killed one's. The hidden partial copy of a killed template copy goes with
// the next copy.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "tests/cli/cli_fixture.h"

namespace cli_tests {
namespace {

namespace fs = std::filesystem;

class DbinstallLeftovers : public CliFixture {
 protected:
  DbinstallLeftovers() { fs::create_directory(temp_); }

  ProcessResult run(ProcessInput input = {}) {
    input.environment["TMPDIR"] = temp_.string();
    return dbinstall(install_arguments(), input);
  }

  // Ended by `signal` while the server holds the existence query.
  ProcessResult run_ended_by(int signal) {
    standin_.set_faults("delay 30000 /sysdatabases where name =/\n");
    ProcessInput input;
    input.kill_when = [&] { return fs::exists(held()); };
    input.kill_signal = signal;
    ProcessResult result = run(input);
    for (int i = 0; i < 500 && fs::exists(held()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    standin_.set_faults("");
    return result;
  }

  std::vector<std::string> private_folders() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp_))
      if (entry.path().filename().string().rfind("db_install_pos-odbc-", 0) == 0)
        names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path held() const { return standin_.root() / ".standin" / "held"; }

  fs::path temp_ = scratch_.path() / "tmp";
};

TEST_F(DbinstallLeftovers, ATerminationSignalRemovesTheRunsOwnFolder) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGABRT}) {
    SCOPED_TRACE(strsignal(signal));
    ProcessResult ended = run_ended_by(signal);
    EXPECT_EQ(ended.exit_code, -signal) << ended.err;
    EXPECT_EQ(private_folders(), std::vector<std::string>{});
  }
}

TEST_F(DbinstallLeftovers, TheNextRunRemovesAKilledRunsFolderAndItsOwn) {
  ProcessResult killed = run_ended_by(SIGKILL);
  ASSERT_EQ(killed.exit_code, -SIGKILL) << killed.err;
  ASSERT_EQ(private_folders().size(), 1u);  // nothing could run in the killed process
  ProcessResult next = run();
  ASSERT_EQ(next.exit_code, 0) << next.err;
  EXPECT_EQ(private_folders(), std::vector<std::string>{});
}

TEST_F(DbinstallLeftovers, TheNextCopyRemovesAKilledCopysHiddenPart) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const fs::path partial = standin_.root() / (".qm.tmp." + std::to_string(child) + ".1.424242");
  std::ofstream(partial) << std::string(1 << 20, 'x');
  ProcessResult next = run();
  ASSERT_EQ(next.exit_code, 0) << next.err;
  EXPECT_FALSE(fs::exists(partial));
}

}  // namespace
}  // namespace cli_tests
