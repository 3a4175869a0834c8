#include "tests/support/standin_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#ifndef STANDIN_BINARY
#error "STANDIN_BINARY must name the sqlserver_standin executable"
#endif

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kStopTimeout = std::chrono::seconds(10);
constexpr std::string_view kListening = "standin: listening on ";

std::filesystem::path make_temporary_root() {
  std::string pattern = (std::filesystem::temp_directory_path() / "standin-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr)
    throw std::runtime_error("cannot create a temporary directory for the stand-in");
  return buffer.data();
}

// Waits for the child to end, at most until `deadline`; true when it has been reaped.
bool wait_until(pid_t pid, Clock::time_point deadline, int& status) {
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A file of its own for the server's log; unlinked at once, so it goes with the descriptor.
int open_log_file() {
  std::string pattern = (std::filesystem::temp_directory_path() / "standin-log-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int fd = ::mkostemp(buffer.data(), O_CLOEXEC | O_APPEND);
  if (fd < 0) throw std::runtime_error("cannot create the stand-in's log file");
  ::unlink(buffer.data());
  return fd;
}

}  // namespace

StandinProcess::StandinProcess(std::string sa_password, std::filesystem::path root,
                               std::vector<std::string> options)
    : sa_password_(std::move(sa_password)), root_(std::move(root)), options_(std::move(options)) {
  log_fd_ = open_log_file();
  if (root_.empty()) {
    root_ = make_temporary_root();
    owns_root_ = true;
  }
  try {
    start();
  } catch (...) {
    if (owns_root_) {
      std::error_code ignored;
      std::filesystem::remove_all(root_, ignored);
    }
    ::close(log_fd_);
    throw;
  }
}

StandinProcess::~StandinProcess() {
  stop(SIGTERM);
  ::close(log_fd_);
  if (owns_root_) {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
}

std::string StandinProcess::server() const { return "127.0.0.1," + std::to_string(port_); }

std::string StandinProcess::server_log() const {
  std::string log;
  char chunk[4096];
  for (off_t at = 0;;) {
    ssize_t n = ::pread(log_fd_, chunk, sizeof chunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return log;
    log.append(chunk, static_cast<std::size_t>(n));
    at += n;
  }
}

void StandinProcess::start() {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("cannot create a pipe");
  std::string binary = STANDIN_BINARY;
  std::string root = root_.string();
  std::vector<std::string> args = {binary, "--port",        "0",         "--root",
                                   root,   "--sa-password", sa_password_};
  args.insert(args.end(), options_.begin(), options_.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(out[0]);
    ::close(out[1]);
    throw std::runtime_error("cannot fork the stand-in");
  }
  if (pid == 0) {
    // Only async-signal-safe calls until exec. The server must not outlive a crashed test.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(log_fd_, STDERR_FILENO);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  pid_ = pid;
  stdout_fd_ = out[0];

  std::string output;
  auto deadline = Clock::now() + kStartTimeout;
  while (output.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd fd{stdout_fd_, POLLIN, 0};
    int ready = left.count() > 0 ? ::poll(&fd, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    char chunk[256];
    ssize_t n = ready > 0 ? ::read(stdout_fd_, chunk, sizeof chunk) : 0;
    if (n <= 0) {
      stop(SIGKILL);
      throw std::runtime_error(std::string(ready > 0
                                               ? "sqlserver_standin exited"
                                               : "sqlserver_standin did not listen within 10 s") +
                               " (binary " + binary + ", output \"" + output + "\")");
    }
    output.append(chunk, static_cast<std::size_t>(n));
  }
  std::string line = output.substr(0, output.find('\n'));
  auto colon = line.rfind(':');
  if (line.rfind(kListening, 0) != 0 || colon == std::string::npos) {
    stop(SIGKILL);
    throw std::runtime_error("unexpected first line from sqlserver_standin: \"" + line + "\"");
  }
  port_ = std::atoi(line.c_str() + colon + 1);
}

int StandinProcess::stop(int signal_number) {
  if (pid_ < 0) return 0;
  ::kill(pid_, signal_number);
  int status = 0;
  if (!wait_until(pid_, Clock::now() + kStopTimeout, status)) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
  stdout_fd_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
}

void StandinProcess::set_faults(std::string_view rules) {
  std::filesystem::create_directories(root_ / ".standin");
  std::ofstream file(root_ / ".standin" / "faults", std::ios::binary | std::ios::trunc);
  file << rules;
  if (!file) throw std::runtime_error("cannot write the stand-in's faults file");
}

void StandinProcess::restart() {
  stop(SIGTERM);
  start();
}

}  // namespace testsupport
