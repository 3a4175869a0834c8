// dbinstall from its command line to its exit status, apart from the program entry of each
// platform, which hands over the platform's services.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "cli/admin_password.h"
#include "install/support_log.h"
#include "runtime/platform.h"
#include "runtime/registry.h"

namespace cli {

struct Host {
  rt::Platform& platform;
  rt::Registry& registry;
  EnvironmentLookup environment;
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  // Where each run's log for support goes; none when not given.
  std::optional<install::LogPlace> support_log = std::nullopt;
};

// `arguments` without the program name, in UTF-8; returns the exit status.
int run_dbinstall(const std::vector<std::string>& arguments, Host& host);

}  // namespace cli
