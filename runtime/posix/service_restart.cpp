#include "runtime/posix/service_restart.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace rt {
namespace {

constexpr const char* kCommand = "systemctl restart mssql-server";

// What the child wrote, read without blocking (the pipe's writer may still be open).
void drain(int fd, std::string& into) {
  char buffer[512];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return;
    if (into.size() < 4096) into.append(buffer, static_cast<std::size_t>(got));
  }
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

}  // namespace

std::string restart_mssql_server_unit(std::chrono::seconds limit,
                                      const std::function<void()>& waiting) {
  int output[2];
  if (::pipe2(output, O_CLOEXEC | O_NONBLOCK) != 0)
    return std::string(kCommand) + ": " + std::strerror(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
  std::vector<char*> argv = {const_cast<char*>("systemctl"), const_cast<char*>("restart"),
                             const_cast<char*>("mssql-server"), nullptr};
  pid_t child = -1;
  const int spawned = ::posix_spawnp(&child, "systemctl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  if (spawned != 0) {
    ::close(output[0]);
    return std::string(kCommand) + ": " + std::strerror(spawned);
  }

  std::string said;
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + limit;
  pid_t ended = 0;
  while ((ended = ::waitpid(child, &status, WNOHANG)) == 0) {
    drain(output[0], said);
    if (std::chrono::steady_clock::now() >= until) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ::close(output[0]);
      return std::string(kCommand) + ": no answer within " + std::to_string(limit.count()) + " s";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waiting) waiting();
  }
  drain(output[0], said);
  ::close(output[0]);
  if (ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  std::string reason = std::string(kCommand) + " failed";
  if (ended == child && WIFEXITED(status))
    reason += " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  said = trimmed(std::move(said));
  if (!said.empty()) reason += ": " + said;
  return reason;
}

}  // namespace rt
