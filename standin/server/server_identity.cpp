#include "standin/server/server_identity.h"

#include <regex>

namespace standin::tds {

ServerVersion parse_server_version(std::string_view version_text) {
  static const std::regex pattern(R"((\d{1,3})\.(\d{1,3})\.(\d{1,5}))");
  std::match_results<std::string_view::const_iterator> match;
  ServerVersion version;
  if (!std::regex_search(version_text.begin(), version_text.end(), match, pattern)) return version;
  int major = std::stoi(match[1].str());
  int minor = std::stoi(match[2].str());
  int build = std::stoi(match[3].str());
  if (major > 255 || minor > 255 || build > 65535) return version;
  version.major = static_cast<std::uint8_t>(major);
  version.minor = static_cast<std::uint8_t>(minor);
  version.build = static_cast<std::uint16_t>(build);
  return version;
}

}  // namespace standin::tds
