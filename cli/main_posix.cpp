// The program entry of dbinstall on Linux: files and machine through POSIX, the registry
// stand-in, the ODBC session.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "cli/dbinstall.h"
#include "runtime/posix/file_registry.h"
#include "runtime/posix/posix_platform.h"
#include "runtime/profile.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // Output that nobody reads any more (a closed pipe) must not stop an installation halfway.
  std::signal(SIGPIPE, SIG_IGN);

  // dbinstall.ini is also looked up beside the program.
  std::error_code ignored;
  auto program = std::filesystem::canonical("/proc/self/exe", ignored);
  if (!program.empty()) rt::set_program_directory(program.parent_path().string());

  rt::PosixPlatform platform;
  rt::FileRegistry registry(rt::FileRegistry::default_file());
  cli::Host host{
      .platform = platform,
      .registry = registry,
      .environment = [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      },
      .in = std::cin,
      .out = std::cout,
      .err = std::cerr,
      .support_log =
          install::program_log_place(program.empty() ? "" : program.parent_path().string(), false),
  };
  return cli::run_dbinstall(arguments, host);
}
