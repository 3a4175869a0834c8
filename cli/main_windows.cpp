// The program entry of dbinstall.exe: a console program with a wide-character entry, so the
// arguments and the environment arrive in UTF-16 whatever the code page, and UTF-8 output to
// the console.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/dbinstall.h"
#include "cli/exit_codes.h"
#include "runtime/profile.h"
#include "runtime/windows/process_elevation.h"
#include "runtime/windows/program_file.h"
#include "runtime/windows/wide_text.h"
#include "runtime/windows/windows_platform.h"
#include "runtime/windows/windows_registry.h"

namespace {

using rt::windows::narrow;
using rt::windows::wide;

std::optional<std::string> environment_variable(std::string_view name) {
  const std::wstring wide_name = wide(name);
  DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  size = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  value.resize(size);
  return narrow(value);
}

// The console shows UTF-8 while dbinstall runs; the code page it had is put back at the end,
// and also when Ctrl+C or Ctrl+Break ends the program, which runs no destructor.
class Utf8Console {
 public:
  Utf8Console() {
    previous_ = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCtrlHandler(put_back_on_break, TRUE);
  }
  ~Utf8Console() {
    SetConsoleCtrlHandler(put_back_on_break, FALSE);
    put_back();
  }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  static void put_back() {
    if (previous_ != 0) SetConsoleOutputCP(previous_);
  }
  // Runs on a thread of its own; FALSE lets the default handler end the process.
  static BOOL WINAPI put_back_on_break(DWORD /*event*/) {
    put_back();
    return FALSE;
  }
  static inline UINT previous_ = 0;  // written before the handler is installed
};

// Everything but printing the manual or the version, or a dry run, writes under
// HKEY_LOCAL_MACHINE and c:\qm.tmp, which a limited token may not.
bool needs_elevation(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments)
    if (argument == "--help" || argument == "-h" || argument == "--version" ||
        argument == "--dry-run")
      return false;
  return true;
}

// DBINSTALL_TEST_TOKEN=limited lets the tests see the refusal in a process Wine always
// elevates; it can only refuse, never let a limited token through.
bool runs_limited() {
  if (environment_variable("DBINSTALL_TEST_TOKEN") == "limited") return true;
  return rt::windows::this_process_elevation() == rt::windows::Elevation::limited;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Utf8Console console;
  // The password's bytes arrive as they are (a UTF-16 file keeps its byte order mark).
  _setmode(_fileno(stdin), _O_BINARY);

  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(narrow(argv[i]));
  if (needs_elevation(arguments) && runs_limited()) {
    std::cerr << "dbinstall: not running as administrator: start it from a command prompt "
                 "opened with \"Run as administrator\" (it writes under HKEY_LOCAL_MACHINE "
                 "and c:\\qm.tmp); nothing was sent to the server\n";
    return static_cast<int>(cli::ExitCode::not_elevated);
  }
  rt::set_program_directory(rt::windows::program_directory());

  rt::WindowsPlatform platform;
  rt::WindowsRegistry registry;
  cli::Host host{
      .platform = platform,
      .registry = registry,
      .environment = environment_variable,
      .in = std::cin,
      .out = std::cout,
      .err = std::cerr,
      .support_log = install::program_log_place(rt::windows::program_directory(), true),
  };
  return cli::run_dbinstall(arguments, host);
}
