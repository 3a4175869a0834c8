// The program entry of the Windows build: the Win32 window service, the ODBC session, the
// Windows files-and-machine service and the registry of HKEY_LOCAL_MACHINE.
#include <windows.h>

#include <memory>
#include <string>

#include "app/db_install_pos.h"
#include "runtime/odbc/odbc_session.h"
#include "runtime/profile.h"
#include "runtime/win32/win32_application.h"
#include "runtime/windows/program_file.h"
#include "runtime/windows/wide_text.h"
#include "runtime/windows/windows_platform.h"
#include "runtime/windows/windows_registry.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR command_line,
                    int /*show*/) {
  const std::string arguments =
      command_line == nullptr ? std::string() : rt::windows::narrow(command_line);
  rt::set_program_directory(rt::windows::program_directory());

  return rt::run_with_win32([&](rt::Ui& ui) {
    rt::WindowsPlatform platform;
    rt::WindowsRegistry registry;
    rt::Services services{ui, platform, registry};
    return app::run_application(
        services, [] { return rt::odbc::session_from_settings_file("dbinstall.ini"); }, arguments,
        install::program_log_place(rt::windows::program_directory(), true));
  });
}
