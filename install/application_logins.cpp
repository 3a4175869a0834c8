// The application's login and the fixed one, both sysadmin. CREATE LOGIN with CHECK_POLICY =
// OFF, since a domain's password policy refuses the fixed password; a login that is already
// there is no failure. Whether both can be used is asked afterwards, so that an installation
// never ends in success with a login the application cannot use.
#include <algorithm>

#include "install/installation.h"
#include "install/sql_text.h"
#include "install/texts.h"

namespace install {

namespace {

constexpr long kLoginExists = 15025;
constexpr const char* kFixedLogin = "verava9";
constexpr const char* kFixedPassword = "wnqzpte";

}  // namespace

std::optional<std::string> Installation::create_logins() {
  auto created = [&](const std::string& sql) {
    if (server_.execute(sql) == 0) return true;
    const std::vector<long>& numbers = server_.error_numbers();
    return std::find(numbers.begin(), numbers.end(), kLoginExists) != numbers.end();
  };
  const std::string& login = entries_.app_login;
  if (!created(sql_create_login(login, entries_.app_password))) return server_.error_text();
  if (server_.execute("dbo.sp_addsrvrolemember N'" + sql_quoted_content(login) + "', sysadmin") !=
      0)
    return server_.error_text();
  if (!created(sql_create_login(kFixedLogin, kFixedPassword))) return server_.error_text();
  server_.execute(std::string("dbo.sp_addsrvrolemember '") + kFixedLogin + "', sysadmin");
  const std::string asked = "select convert(int, isnull(is_srvrolemember('sysadmin', ?), 0))";
  for (const std::string& name : {login, std::string(kFixedLogin)}) {
    // A dry run made neither login: the question would be about what is not there.
    if (entries_.dry_run) {
      events_.dry_run_action("would send: " + query_record(asked, {name}));
      continue;
    }
    std::int32_t sysadmin = 0;
    if (server_.select_into(asked, {name}, {&sysadmin}) != 0) return server_.error_text();
    if (sysadmin != 1) return std::string(texts::kLoginNotSysadmin) + name;
  }
  return std::nullopt;
}

}  // namespace install
