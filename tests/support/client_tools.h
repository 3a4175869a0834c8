// Real clients against a server under test: FreeTDS's tsql command-line client, and the
// unixODBC + FreeTDS ODBC driver stack the installer uses.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tdstest {

struct CommandResult {
  int exit_code = -1;
  std::string output;  // stdout and stderr together
};

// Runs tsql against 127.0.0.1:port with `input` on its standard input (bounded at 30 s).
// `settings` are freetds.conf lines for the server ("encryption = require", "ca file = ...").
CommandResult run_tsql(int port, const std::string& user, const std::string& password,
                       const std::string& input, const std::string& tds_version = "",
                       const std::vector<std::string>& settings = {});

// Runs a shell command (bounded by the caller's own `timeout`), capturing its output.
CommandResult run_command(const std::string& command);

// A parameter for a query: an integer, a wide text (SQL_C_WCHAR), a narrow UTF-8 text
// (SQL_C_CHAR) or NULL.
struct WideText {
  std::u16string text;
};
using OdbcParameter = std::variant<std::monostate, long, WideText, std::string>;
using OdbcRow = std::vector<std::optional<std::string>>;

class OdbcConnection {
 public:
  // Connects with the FreeTDS driver; connected() tells whether it worked.
  OdbcConnection(int port, const std::string& user, const std::string& password,
                 const std::string& tds_version, const std::string& extra = "");
  ~OdbcConnection();
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  bool connected() const { return connected_; }
  // The driver's diagnostic records from the last failure.
  const std::string& diagnostics() const { return diagnostics_; }
  // Runs `sql` with the parameters bound in order; nullopt when it fails. Values come back
  // as UTF-8 text.
  std::optional<std::vector<OdbcRow>> query(const std::string& sql,
                                            const std::vector<OdbcParameter>& parameters = {});

 private:
  void collect_diagnostics(SQLSMALLINT type, SQLHANDLE handle);

  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
  std::string diagnostics_;
};

}  // namespace tdstest
