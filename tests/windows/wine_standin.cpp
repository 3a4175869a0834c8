#include "tests/windows/wine_standin.h"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <thread>

#include "runtime/windows/wide_text.h"
#include "tests/windows/windows_files.h"

namespace windows_tests {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

const fs::path kRunFolder = "C:\\.standin-run";

// Wine's own conversions between its drive letters and Linux paths, exported by its kernel32.
template <typename Function>
Function wine_export(const char* name) {
  const FARPROC function = GetProcAddress(GetModuleHandleW(L"kernel32"), name);
  if (function == nullptr) throw std::runtime_error("these tests run under Wine only");
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(function));
}

std::string unix_path_of(const wchar_t* dos_path) {
  const auto convert = wine_export<char*(CDECL*)(LPCWSTR)>("wine_get_unix_file_name");
  char* path = convert(dos_path);
  if (path == nullptr) throw std::runtime_error("no Linux path for a Windows path");
  std::string result = path;
  HeapFree(GetProcessHeap(), 0, path);
  return result;
}

using rt::windows::wide;

// Waits until `ready` holds, looking every 20 ms, at most `limit`.
template <typename Ready>
bool wait_for(Ready ready, std::chrono::milliseconds limit) {
  const auto give_up = steady_clock::now() + limit;
  while (!ready()) {
    if (steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

std::wstring dos_path_of(const std::string& unix_path) {
  const auto convert = wine_export<WCHAR*(CDECL*)(LPCSTR)>("wine_get_dos_file_name");
  WCHAR* path = convert(unix_path.c_str());
  if (path == nullptr) throw std::runtime_error("no Windows path for " + unix_path);
  std::wstring result = path;
  HeapFree(GetProcessHeap(), 0, path);
  return result;
}

std::wstring quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

WineStandin::WineStandin(std::string sa_password, std::vector<std::string> options)
    : sa_password_(std::move(sa_password)), drive_c_(unix_path_of(L"C:\\")) {
  const char* binary = std::getenv("DBINSTALL_STANDIN");
  if (binary == nullptr || *binary == '\0') binary = STANDIN_BINARY;
  for (const char* leftover : {"C:\\.standin", "C:\\data", "C:\\templates", "C:\\.standin-run"}) {
    fs::remove_all(leftover);
  }
  // A read-only copy, or a folder a failed test left in its place.
  SetFileAttributesW(L"C:\\qm.tmp", FILE_ATTRIBUTE_NORMAL);
  std::error_code ignored;
  fs::remove_all("C:\\qm.tmp", ignored);
  fs::create_directories(kRunFolder);
  fs::create_directories("C:\\data");

  const std::string run = drive_c_ + ".standin-run/";
  std::vector<std::string> arguments = {"start",      binary,         drive_c_,
                                        sa_password_, run + "output", run + "pid"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  run_script(arguments);

  const std::regex listening("standin: listening on [^:]+:([0-9]+)");
  std::smatch match;
  std::string output;
  const bool up = wait_for(
      [&] {
        output = read_file(kRunFolder / "output");
        return std::regex_search(output, match, listening) && fs::exists(kRunFolder / "pid");
      },
      std::chrono::seconds(10));
  if (!up) {
    throw std::runtime_error(std::string("the stand-in ") + binary + " did not start (" +
                             "scripts/test-windows.sh builds it first): " + output);
  }
  port_ = std::stoi(match[1]);
}

WineStandin::~WineStandin() {
  const std::string run = drive_c_ + ".standin-run/";
  try {
    run_script({"stop", run + "pid", run + "stopped"});
    wait_for([] { return fs::exists(kRunFolder / "stopped"); }, std::chrono::seconds(10));
  } catch (const std::exception&) {
    // The script's own time limit ends a server that could not be stopped.
  }
  // A fault rule left in the prefix would spoil whatever uses its stand-in root next.
  std::error_code ignored;
  fs::remove("C:\\.standin\\faults", ignored);
}

void WineStandin::set_faults(std::string_view rules) { write_file("C:\\.standin\\faults", rules); }

void WineStandin::run_script(const std::vector<std::string>& arguments) {
  std::wstring command_line = quoted(dos_path_of(STANDIN_SCRIPT));
  for (const std::string& argument : arguments) command_line += L" " + quoted(wide(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    throw std::runtime_error("the stand-in script could not be started");
  }
  // The handles say nothing about a Linux process; the files do.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace windows_tests
