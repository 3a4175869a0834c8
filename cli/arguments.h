// The command line of dbinstall. Options are "--name value" or "--name=value"; every option
// may be given once. Errors are one line and never repeat a value that might be a password:
// they name the option.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"

namespace cli {

struct ParsedArguments {
  Options options;
  std::string error;  // empty when the command line is good
};

// `arguments` without the program name, in UTF-8.
ParsedArguments parse_arguments(const std::vector<std::string>& arguments);

}  // namespace cli
