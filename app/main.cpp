// The program entry of the Linux build: the Qt window backend, the ODBC session, the POSIX
// files-and-machine service and the file-backed registry.
#include <filesystem>
#include <memory>
#include <string>

#include "app/db_install_pos.h"
#include "runtime/odbc/odbc_session.h"
#include "runtime/posix/file_registry.h"
#include "runtime/posix/posix_platform.h"
#include "runtime/profile.h"
#include "runtime/qt/qt_application.h"

int main(int argc, char** argv) {
  std::string command_line;
  for (int i = 1; i < argc; ++i) command_line += (i > 1 ? " " : "") + std::string(argv[i]);

  std::error_code ignored;
  auto program = std::filesystem::canonical("/proc/self/exe", ignored);
  if (!program.empty()) rt::set_program_directory(program.parent_path().string());

  return rt::run_with_qt(argc, argv, [&](rt::Ui& ui) {
    rt::PosixPlatform platform;
    rt::FileRegistry registry(rt::FileRegistry::default_file());
    rt::Services services{ui, platform, registry};
    return app::run_application(
        services, [] { return rt::odbc::session_from_settings_file("dbinstall.ini"); },
        command_line,
        install::program_log_place(program.empty() ? "" : program.parent_path().string(), false));
  });
}
