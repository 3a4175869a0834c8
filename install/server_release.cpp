/*
 * Turns a server's ProductVersion text into a major/minor pair, then uses that pair to name the
 * release from a table, to order two releases, and to pick Express's per-database cap from that
 * order. parse_product_version supplies the pairs that the other functions take.
 */
#include "install/server_release.h"

#include <charconv>

namespace install {

namespace {

struct NamedRelease {
  int major;
  int minor;  // -1: any
  const char* name;
};

// Order matters: release_name returns the first match, so {10, 50} must come before {10, -1}, or
// 10.50 would be named SQL Server 2008.
constexpr NamedRelease kNames[] = {
    {8, -1, "SQL Server 2000"},  {9, -1, "SQL Server 2005"},  {10, 50, "SQL Server 2008 R2"},
    {10, -1, "SQL Server 2008"}, {11, -1, "SQL Server 2012"}, {12, -1, "SQL Server 2014"},
    {13, -1, "SQL Server 2016"}, {14, -1, "SQL Server 2017"}, {15, -1, "SQL Server 2019"},
    {16, -1, "SQL Server 2022"},
};

// The number at the start of `text`, and the rest after it.
std::optional<int> leading_number(std::string_view& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars fails when no digit leads. A leading "-" parses, so "-5" is refused here by the
  // sign test. On failure `text` is left untouched.
  if (error != std::errc() || value < 0) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

}  // namespace

std::optional<SqlServerRelease> parse_product_version(std::string_view text) {
  const std::optional<int> major = leading_number(text);
  // A "." must follow the major at once: "10" and "10,50" give nullopt. Anything after the minor,
  // such as ".6000.34", is ignored.
  if (!major || text.empty() || text.front() != '.') return std::nullopt;
  text.remove_prefix(1);
  const std::optional<int> minor = leading_number(text);
  if (!minor) return std::nullopt;
  return SqlServerRelease{*major, *minor};
}

std::string release_name(SqlServerRelease release) {
  for (const NamedRelease& named : kNames) {
    if (named.major == release.major && (named.minor == -1 || named.minor == release.minor))
      return named.name;
  }
  // An unlisted major falls through here: {17, 0} gives "SQL Server 17.0".
  return "SQL Server " + std::to_string(release.major) + "." + std::to_string(release.minor);
}

bool is_newer(SqlServerRelease made_on, SqlServerRelease server) {
  if (made_on.major != server.major) return made_on.major > server.major;
  return made_on.minor > server.minor;
}

std::int64_t express_database_cap_mb(SqlServerRelease release) {
  // {10, 0} is older than {10, 50}, so the cap is 4096. {10, 50} itself is not newer than {10,
  // 50}, so the cap is 10240.
  return is_newer(SqlServerRelease{10, 50}, release) ? 4096 : 10240;
}

}  // namespace install
