// The program entry of dbinstall.exe: a console program with a wide-character entry, so the
// arguments and the environment arrive in UTF-16 whatever the code page, and UTF-8 output to
// the console.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/dbinstall.h"
#include "runtime/profile.h"
#include "runtime/utf16.h"
#include "runtime/windows/windows_platform.h"
#include "runtime/windows/windows_registry.h"

namespace {

std::string narrow(const wchar_t* text) {
  return rt::utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text)));
}

std::optional<std::string> environment_variable(std::string_view name) {
  std::u16string wide_name = rt::utf8_to_utf16(name);
  auto* w_name = reinterpret_cast<const wchar_t*>(wide_name.c_str());
  DWORD size = GetEnvironmentVariableW(w_name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  size = GetEnvironmentVariableW(w_name, value.data(), size);
  value.resize(size);
  return narrow(value.c_str());
}

std::string program_directory() {
  std::wstring path(32768, L'\0');
  DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return narrow(std::filesystem::path(path).parent_path().c_str());
}

// The console shows UTF-8 while dbinstall runs; the code page it had is put back at the end.
class Utf8Console {
 public:
  Utf8Console() : previous_(GetConsoleOutputCP()) { SetConsoleOutputCP(CP_UTF8); }
  ~Utf8Console() {
    if (previous_ != 0) SetConsoleOutputCP(previous_);
  }

 private:
  UINT previous_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Utf8Console console;
  // The password's bytes arrive as they are (a UTF-16 file keeps its byte order mark).
  _setmode(_fileno(stdin), _O_BINARY);

  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(narrow(argv[i]));
  rt::set_program_directory(program_directory());

  rt::WindowsPlatform platform;
  rt::WindowsRegistry registry;
  cli::Host host{
      .platform = platform,
      .registry = registry,
      .environment = environment_variable,
      .in = std::cin,
      .out = std::cout,
      .err = std::cerr,
  };
  return cli::run_dbinstall(arguments, host);
}
