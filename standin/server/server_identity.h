// What the server says about itself: its name in messages and its program version, taken
// from the engine's @@VERSION text ("... - 15.0.2000.5 ...").
#pragma once

#include <string>
#include <string_view>

#include "standin/server/token_writer.h"

namespace standin::tds {

struct ServerIdentity {
  std::string name;
  ServerVersion version;
};

// The first "major.minor.build" in the text; SQL Server 2019's when there is none.
ServerVersion parse_server_version(std::string_view version_text);

}  // namespace standin::tds
