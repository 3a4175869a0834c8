// The program itself, started as a process on the X server: its entry opens the installer
// window titled with the application's title, whatever the command line holds, and the
// close box ends it with exit code 0.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/scratch_directory.h"
#include "x11_windows.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The program in a scratch directory, with its registry and drives there too.
class RunningProgram {
 public:
  explicit RunningProgram(const std::vector<std::string>& arguments) {
    std::vector<std::string> environment = {
        "DBINSTALL_REGISTRY=" + (scratch_.path() / "registry.reg").string(),
        "DBINSTALL_DRIVE_ROOT=" + scratch_.path().string(), "QT_QPA_PLATFORM=xcb"};
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.rfind("DBINSTALL_", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
        environment.push_back(entry);
    }
    std::vector<std::string> argv_strings = {DB_INSTALL_POS_PROGRAM};
    argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv, envp;
    for (std::string& a : argv_strings) argv.push_back(a.data());
    for (std::string& e : environment) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  }
  ~RunningProgram() {
    if (pid_ > 0 && !exit_status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool started() const { return pid_ > 0; }

  // The exit status once the process has ended within `limit`; nullopt while it runs.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!exit_status_ && std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      } else {
        std::this_thread::sleep_for(20ms);
      }
    }
    return exit_status_;
  }

 private:
  testing_support::ScratchDirectory scratch_;  // also the program's current directory
  pid_t pid_ = -1;
  std::optional<int> exit_status_;
};

// The top-level window titled `title`, once it is shown (within a few seconds).
std::optional<xcb_window_t> wait_for_window_titled(x11_test::X11Client& x11,
                                                   const std::string& title) {
  const auto end = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < end) {
    for (xcb_window_t w : x11.top_level_windows())
      if (x11.text_property(w, "_NET_WM_NAME") == title) return w;
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

TEST(ProgramProcess, OpensTheInstallerWindowAndEndsWithItsCloseBox) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X server (DISPLAY)";
  x11_test::X11Client x11;
  ASSERT_TRUE(x11.connected());
  // The command line is handed over and ignored: arguments change nothing.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"--anything", "/x", "y z"}}) {
    SCOPED_TRACE(arguments.size());
    RunningProgram program(arguments);
    ASSERT_TRUE(program.started());
    const auto window = wait_for_window_titled(x11, "KorvaneV10");
    ASSERT_TRUE(window.has_value()) << "no window titled KorvaneV10";
    EXPECT_FALSE(program.wait_for_exit(200ms).has_value()) << "ended on its own";
    x11.request_close(*window);
    EXPECT_EQ(program.wait_for_exit(10s), 0);
  }
}

}  // namespace
