// The real dbinstall binary in a child process: its arguments, environment, standard input
// and working directory given, its standard output and error captured apart.
#pragma once

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cli_tests {

struct ProcessResult {
  int exit_code = -1;  // minus the signal when one ended it
  std::string out;
  std::string err;
};

struct ProcessInput {
  std::vector<std::string> arguments;
  // Set on top of the test's own environment; nullopt removes the variable.
  std::map<std::string, std::optional<std::string>> environment;
  std::string standard_input;
  std::filesystem::path directory;  // empty: the test's current directory
  bool close_output = false;        // nobody reads standard output and error: closed at once
  // Asked about every 20 ms while the program runs: once it says so, the program is sent
  // `kill_signal`: SIGKILL, as a machine that goes down or an operator's kill -9 would end
  // it, or another.
  std::function<bool()> kill_when;
  int kill_signal = SIGKILL;
};

// Runs build/app/dbinstall; gives up (and kills it) after 60 s.
ProcessResult run_dbinstall(const ProcessInput& input);

}  // namespace cli_tests
