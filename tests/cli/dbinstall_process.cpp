/*
 * Starts the dbinstall binary in a forked child with the merged environment, the chosen working
 * directory and pipes on all three standard streams. All of standard input is written first, then
 * standard output and error are polled until both close or 60 s pass. While polling, the optional
 * `kill_when` check can send `kill_signal`. The child is then reaped and its status is turned into
 * `exit_code`.
 */
#include "tests/cli/dbinstall_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

#ifndef DBINSTALL_BINARY
#error "DBINSTALL_BINARY must name the dbinstall executable"
#endif

extern char** environ;

namespace cli_tests {
namespace {

// Starts from this process's environment and overlays `input.environment`. The map sorts names,
// and a later value replaces an earlier one. Entries without '=' are skipped.
std::vector<std::string> child_environment(const ProcessInput& input) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    auto equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : input.environment) {
    if (value) {
      variables[name] = *value;
    } else {
      variables.erase(name);
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : variables) out.push_back(name + "=" + value);
  return out;
}

// The pointers point into `texts`, which must outlive their use by execve. The trailing null ends
// the array.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ProcessResult run_dbinstall(const ProcessInput& input) {
  std::vector<std::string> args = {DBINSTALL_BINARY};
  args.insert(args.end(), input.arguments.begin(), input.arguments.end());
  std::vector<std::string> env = child_environment(input);
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);
  const std::string directory = input.directory.string();

  // O_CLOEXEC keeps unused pipe ends out of the program; dup2 clears that flag on the three
  // standard descriptors.
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot create pipes");
  // Recorded before fork, so the child can tell that the parent died before PR_SET_PDEATHSIG took
  // effect.
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    // 126 means chdir failed and 127 means exec failed or the parent was gone. The test sees them
    // as ordinary exit codes.
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The input is small: it fits the pipe, so writing it all first cannot block.
  ::signal(SIGPIPE, SIG_IGN);
  if (!input.standard_input.empty()) {
    ssize_t ignored = ::write(in[1], input.standard_input.data(), input.standard_input.size());
    (void)ignored;
  }
  ::close(in[1]);

  ProcessResult result;
  // With both read ends closed, open_pipes stays 0 and the loop is skipped. The program's writes
  // then fail.
  if (input.close_output) {
    ::close(out[0]);
    ::close(err[0]);
    out[0] = err[0] = -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* targets[2] = {&result.out, &result.err};
  int open_pipes = input.close_output ? 0 : 2;
  bool killed = false;
  while (open_pipes > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    if (input.kill_when && !killed && input.kill_when()) {
      ::kill(pid, input.kill_signal);
      killed = true;
    }
    // While `kill_when` is still pending it is asked every 20 ms; otherwise poll may wait the
    // whole remaining time, e.g. 59000 ms.
    const int wait = input.kill_when && !killed ? 20 : static_cast<int>(left.count());
    int ready = ::poll(fds, 2, std::min(wait, static_cast<int>(left.count())));
    if (ready < 0 && errno == EINTR) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      // End of file, or any error other than EINTR, closes that stream. poll ignores the -1
      // descriptor from then on.
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        targets[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  for (pollfd& fd : fds)
    if (fd.fd >= 0) ::close(fd.fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A signal gives a negative code, e.g. -9 for SIGKILL.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return result;
}

}  // namespace cli_tests
