#include "runtime/odbc/driver_choice.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "runtime/strings.h"

namespace rt::odbc {
namespace {

// The version in "PREFIX<version>SUFFIX" (e.g. 18, or 11.0 as 11); nothing when `name` is
// not of that form.
std::optional<double> version_between(const std::string& name, std::string_view prefix,
                                      std::string_view suffix) {
  if (!name.starts_with(prefix) || !name.ends_with(suffix) ||
      name.size() <= prefix.size() + suffix.size()) {
    return std::nullopt;
  }
  const std::string number =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (!std::all_of(number.begin(), number.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
      })) {
    return std::nullopt;
  }
  return std::strtod(number.c_str(), nullptr);
}

// How much a driver is preferred: family first, then version; nothing for other drivers.
std::optional<std::pair<int, double>> rank(const std::string& driver) {
  const std::string name = ascii_lowercase(driver);
  if (auto version = version_between(name, "odbc driver ", " for sql server")) {
    return std::pair{4, *version};
  }
  if (auto version = version_between(name, "sql server native client ", "")) {
    return std::pair{3, *version};
  }
  if (name == "sql native client") return std::pair{2, 0.0};
  if (name == "sql server") return std::pair{1, 0.0};
  return std::nullopt;
}

}  // namespace

std::optional<std::string> newest_sql_server_driver(const std::vector<std::string>& installed) {
  std::optional<std::string> best;
  std::pair<int, double> best_rank{0, 0.0};
  for (const std::string& driver : installed) {
    const auto driver_rank = rank(driver);
    if (driver_rank && *driver_rank > best_rank) {
      best = driver;
      best_rank = *driver_rank;
    }
  }
  return best;
}

}  // namespace rt::odbc
