#include "cli/exit_codes.h"

#include <array>

namespace cli {
namespace {

constexpr std::array kTable = {
    ExitCodeInfo{ExitCode::success, "success", "the database was installed"},
    ExitCodeInfo{ExitCode::unexpected, "unexpected-error",
                 "dbinstall itself failed, or the installation ended in a way it does not know"},
    ExitCodeInfo{ExitCode::bad_arguments, "bad-arguments",
                 "bad command line, configuration file, settings file or password source, or "
                 "a name SQL Server would not take; nothing was sent"},
    ExitCodeInfo{ExitCode::template_missing, "template-missing",
                 "the template file does not exist; nothing was sent"},
    ExitCodeInfo{ExitCode::connection_refused, "connection-refused",
                 "the server refused the administrator's connection (unreachable, wrong login "
                 "or password)"},
    ExitCodeInfo{ExitCode::database_exists, "database-exists",
                 "the database already exists and --replace-existing was not given; nothing "
                 "was removed"},
    ExitCodeInfo{ExitCode::database_in_use, "database-in-use",
                 "the old database has connections under the application's login; nothing "
                 "was removed"},
    ExitCodeInfo{ExitCode::installation_failed, "installation-failed",
                 "a step on the server failed (the failed step and the server's error are "
                 "reported)"},
    ExitCodeInfo{ExitCode::registry_not_written, "success-registry-not-written",
                 "the database was installed, but the client alias could not be written to "
                 "the registry"},
    ExitCodeInfo{ExitCode::refused_by_check, "refused-by-check",
                 "a check before any change refused the installation; nothing was changed"},
    ExitCodeInfo{ExitCode::not_elevated, "not-elevated",
                 "Windows: dbinstall was not run as administrator; nothing was sent"},
    ExitCodeInfo{ExitCode::another_installation, "another-installation",
                 "another installer is installing the same database on the server now; "
                 "nothing was changed"},
};

}  // namespace

std::span<const ExitCodeInfo> exit_code_table() { return kTable; }

const ExitCodeInfo& exit_code_info(ExitCode code) {
  for (const ExitCodeInfo& info : kTable)
    if (info.code == code) return info;
  return kTable[1];
}

}  // namespace cli
