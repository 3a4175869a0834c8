// The manual page of dbinstall (--help) and its version line (--version).
#pragma once

#include <string>

namespace cli {

std::string help_text();
std::string version_text();

}  // namespace cli
