// The program entry of the Windows build: the Win32 window service, the ODBC session, the
// Windows files-and-machine service and the registry of HKEY_LOCAL_MACHINE.
#include <windows.h>

#include <cwchar>
#include <memory>
#include <string>

#include "app/db_install_pos.h"
#include "runtime/odbc/odbc_session.h"
#include "runtime/profile.h"
#include "runtime/utf16.h"
#include "runtime/win32/win32_application.h"
#include "runtime/windows/windows_platform.h"
#include "runtime/windows/windows_registry.h"

namespace {

std::string utf8(const wchar_t* text, std::size_t length) {
  return rt::utf16_to_utf8(std::u16string(text, text + length));
}

// The folder of the program file, where the settings file is looked for second.
std::string program_directory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // a long path: try again with more room
  }
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::string() : utf8(path.data(), separator);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR command_line,
                    int /*show*/) {
  const std::string arguments =
      command_line == nullptr ? std::string() : utf8(command_line, std::wcslen(command_line));
  rt::set_program_directory(program_directory());

  return rt::run_with_win32([&](rt::Ui& ui) {
    rt::WindowsPlatform platform;
    rt::WindowsRegistry registry;
    rt::Services services{ui, platform, registry};
    return app::run_application(
        services, [] { return std::make_unique<rt::OdbcSession>(); }, arguments);
  });
}
