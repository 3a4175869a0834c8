// Where the administrator's password comes from: never the command line (it would show in
// the process list). --password-file FILE ("-": standard input) wins over the environment
// variable DBINSTALL_ADMIN_PASSWORD; with neither, the password is empty, as the installer
// window starts with.
#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "cli/options.h"

namespace cli {

inline constexpr const char* kPasswordVariable = "DBINSTALL_ADMIN_PASSWORD";

// Looks up an environment variable in UTF-8; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view)>;

enum class PasswordSource { file, standard_input, environment, none };

struct AdminPassword {
  std::string password;
  PasswordSource source = PasswordSource::none;
  std::string error;  // one line; never holds the password
};

// The first line of the file or of `input`, without its line end.
AdminPassword read_admin_password(const Options& options, const EnvironmentLookup& environment,
                                  std::istream& input);

}  // namespace cli
