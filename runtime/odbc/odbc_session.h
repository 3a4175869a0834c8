// The database session over ODBC (unixODBC + FreeTDS on Linux, the newest of Microsoft's SQL
// Server drivers on Windows). Needs no data source set up beforehand; the driver is taken
// from DBINSTALL_ODBC_DRIVER and the TDS version from DBINSTALL_TDS_VERSION (see
// odbc_settings.h). The login and password reach the driver unchanged, whatever they hold
// (see odbc_connection.h).
//
// error_text holds the messages of the failed operation in the order the server sent them,
// without driver prefixes and without passwords (see diagnostics.h), joined by one blank,
// and error_numbers their numbers; both are empty after a success. Messages of severity 10
// and below (progress, "Changed database context") never fail an operation; the message hook
// receives them while the statement runs.
// Each blocking call runs on a worker thread while the calling thread calls the wait hook
// about every 30 ms; an operation started from the hook is refused. A login gives up after
// 5 s without an answer (15 s at most in all); statements have no time limit. After
// connecting, the session turns QUOTED_IDENTIFIER off, so text between double quotes is a
// string constant. A connection the server drops ends the session's connection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/odbc/connection_string.h"
#include "runtime/odbc/encryption_settings.h"
#include "runtime/session.h"

namespace rt::odbc {
class OdbcConnection;
struct ResultTarget;
}  // namespace rt::odbc

namespace rt {

class OdbcSession : public Session {
 public:
  OdbcSession();
  ~OdbcSession() override;
  OdbcSession(const OdbcSession&) = delete;
  OdbcSession& operator=(const OdbcSession&) = delete;

  // Asked of every later connection (encryption_settings.h); the driver's defaults until then.
  void set_encryption(const odbc::EncryptionSettings& encryption) { encryption_ = encryption; }
  // How long a login may wait for a server that does not answer (5 s unless a test wants
  // less); the whole connect gives up after three times that.
  void set_login_timeout(unsigned seconds) { login_timeout_seconds_ = seconds; }

  void connect() override;
  void disconnect() override;
  bool connected() const override;
  void execute_immediate(const std::string& sql) override;
  void select_into(const std::string& sql, const std::vector<std::string>& inputs,
                   const std::vector<Output>& outputs) override;
  void execute_statement(const std::string& sql) override;
  void select_rows(const std::string& sql, const std::vector<std::string>& inputs,
                   Rows& rows) override;

 private:
  void run_statement(const std::string& sql, const std::vector<std::string>& inputs,
                     const odbc::ResultTarget& target);
  void succeed(long code = 0);
  void fail(std::string text, std::vector<long> numbers = {});
  bool refuse_while_busy();

  std::unique_ptr<odbc::OdbcConnection> connection_;
  odbc::EncryptionSettings encryption_;
  unsigned login_timeout_seconds_ = odbc::kDefaultLoginTimeoutSeconds;
  bool busy_ = false;  // an operation is waiting; the wait hook must not start another
};

}  // namespace rt

namespace rt::odbc {

// A session that encrypts as the settings file's [connection] section asks (encrypt,
// trustservercertificate, hostnameincertificate); the window's and dbinstall's.
std::unique_ptr<OdbcSession> session_from_settings_file(std::string_view file);

}  // namespace rt::odbc
