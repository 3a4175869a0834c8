// The encryption asked of the Windows session reaches FreeTDS through Wine's odbc32 and the
// host's unixODBC, in the connection string: a server that forces encryption refuses only the
// connection that will not encrypt.
#include <gtest/gtest.h>

#include "runtime/odbc/odbc_session.h"
#include "tests/windows/wine_standin.h"

namespace windows_tests {
namespace {

TEST(WineSessionEncryption, TheChoiceReachesFreeTds) {
  using rt::odbc::EncryptMode;
  // A server that forces encryption refuses only a client that will not encrypt.
  WineStandin standin("Sa-Passw0rd!", {"--force-encryption"});
  const std::pair<EncryptMode, bool> cases[] = {
      {EncryptMode::driver_default, true},
      {EncryptMode::optional, false},
      {EncryptMode::mandatory, true},
      {EncryptMode::strict, true},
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
