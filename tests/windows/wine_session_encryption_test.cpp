// The encryption asked of the Windows session reaches FreeTDS through Wine's odbc32 and the
// host's unixODBC, in the connection string: the stand-in offers no TLS here, so a connection
// that must be encrypted is refused and one that may be plain logs in.
#include <gtest/gtest.h>

#include "runtime/odbc/odbc_session.h"
#include "tests/windows/wine_standin.h"

namespace windows_tests {
namespace {

TEST(WineSessionEncryption, TheChoiceReachesFreeTds) {
  using rt::odbc::EncryptMode;
  WineStandin standin;
  const std::pair<EncryptMode, bool> cases[] = {
      {EncryptMode::driver_default, true},
      {EncryptMode::optional, true},
      {EncryptMode::mandatory, false},
      {EncryptMode::strict, false},
  };
  for (const auto& [mode, connects] : cases) {
    rt::OdbcSession session;
    session.server_name = standin.server();
    session.database_name = "master";
    session.login_id = "sa";
    session.login_password = standin.sa_password();
    session.auto_commit = true;
    session.set_encryption({mode});
    session.connect();
    EXPECT_EQ(session.connected(), connects) << static_cast<int>(mode) << session.error_text;
  }
}

}  // namespace
}  // namespace windows_tests
