// The real sqlserver_standin binary in a child process, for tests that talk to it over TCP.
// Starts on an ephemeral port and waits (at most 10 s) for its "listening" line.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class StandinProcess {
 public:
  // An empty root: a fresh temporary directory, removed afterwards. `options` go to the
  // program's command line as they are ("--windows-auth-only"). Throws std::runtime_error
  // with the reason when the server does not come up.
  explicit StandinProcess(std::string sa_password = "Sa-Passw0rd!", std::filesystem::path root = {},
                          std::vector<std::string> options = {});
  ~StandinProcess();  // SIGTERM, bounded wait, then SIGKILL
  StandinProcess(const StandinProcess&) = delete;
  StandinProcess& operator=(const StandinProcess&) = delete;

  int port() const { return port_; }
  std::string server() const;  // "127.0.0.1,PORT"
  const std::filesystem::path& root() const { return root_; }
  const std::string& sa_password() const { return sa_password_; }
  pid_t pid() const { return pid_; }
  // What the server has written to its standard error (its log), since the first start.
  std::string server_log() const;

  // Writes root/.standin/faults, which the server re-reads per statement. One rule a line:
  //   fail <number> <severity> /REGEX/ <text>
  //   delay <ms> /REGEX/
  //   drop /REGEX/
  void set_faults(std::string_view rules);
  // Stops the server and starts it again on the same root (likely on another port).
  void restart();
  // Sends `signal_number` and waits (bounded) for the process to end: its exit code, or minus
  // the signal that killed it. 0 after a clean stop.
  int stop(int signal_number = SIGTERM);

 private:
  void start();

  std::string sa_password_;
  std::filesystem::path root_;
  std::vector<std::string> options_;
  bool owns_root_ = false;
  pid_t pid_ = -1;
  int port_ = 0;
  int stdout_fd_ = -1;
  int log_fd_ = -1;  // the server's standard error, a temporary file already unlinked
};

}  // namespace testsupport
