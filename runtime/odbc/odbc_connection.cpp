#include "runtime/odbc/odbc_connection.h"

#include <algorithm>

#include "runtime/odbc/connection_string.h"
#include "runtime/odbc/odbc_diag_reader.h"
#include "runtime/odbc/odbc_wide.h"
#ifndef _WIN32
#include "runtime/odbc/session_data_source.h"
#endif

namespace rt::odbc {
namespace {

struct Handles {
  SQLHENV env = SQL_NULL_HANDLE;
  SQLHDBC dbc = SQL_NULL_HANDLE;

  void free() {
    if (dbc != SQL_NULL_HANDLE) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    if (env != SQL_NULL_HANDLE) SQLFreeHandle(SQL_HANDLE_ENV, env);
    dbc = SQL_NULL_HANDLE;
    env = SQL_NULL_HANDLE;
  }
};

// Allocates and sets up the handles, then makes one login with `connect`; the handles come
// back connected, or freed.
template <typename Connect>
bool connect_once(bool auto_commit, unsigned login_timeout_seconds, Handles& handles,
                  std::vector<DiagRecord>& records, Connect connect) {
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handles.env))) {
    handles.env = SQL_NULL_HANDLE;
    records.push_back({"HY001", 0, "The ODBC driver manager could not be started."});
    return false;
  }
  SQLSetEnvAttr(handles.env, SQL_ATTR_ODBC_VERSION,
                reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_OV_ODBC3)), 0);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, handles.env, &handles.dbc))) {
    handles.dbc = SQL_NULL_HANDLE;
    append_diagnostics(SQL_HANDLE_ENV, handles.env, records);
    handles.free();
    return false;
  }
  SQLSetConnectAttr(handles.dbc, SQL_ATTR_LOGIN_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(login_timeout_seconds)), 0);
  SQLSetConnectAttr(handles.dbc, SQL_ATTR_AUTOCOMMIT,
                    reinterpret_cast<SQLPOINTER>(
                        static_cast<SQLULEN>(auto_commit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
                    0);
  const SQLRETURN rc = connect(handles.dbc);
  append_diagnostics(SQL_HANDLE_DBC, handles.dbc, records);
  if (!SQL_SUCCEEDED(rc)) {
    handles.free();
    return false;
  }
  return true;
}

// Wipes a text that held a password once the driver has it.
void wipe(std::vector<SQLWCHAR>& text) { std::fill(text.begin(), text.end(), SQLWCHAR{0}); }

SQLRETURN driver_connect(SQLHDBC dbc, const std::string& connection_string) {
  std::vector<SQLWCHAR> wide = to_wide(connection_string);
  SQLSMALLINT out_length = 0;
  const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, wide.data(), SQL_NTS, nullptr, 0,
                                         &out_length, SQL_DRIVER_NOPROMPT);
  wipe(wide);
  return rc;
}

#ifndef _WIN32
SQLRETURN connect_to_data_source(SQLHDBC dbc, const std::string& data_source,
                                 const std::string& login, const std::string& password) {
  std::vector<SQLWCHAR> name = to_wide(data_source);
  std::vector<SQLWCHAR> user = to_wide(login);
  std::vector<SQLWCHAR> secret = to_wide(password);
  const SQLRETURN rc =
      SQLConnectW(dbc, name.data(), SQL_NTS, user.data(), SQL_NTS, secret.data(), SQL_NTS);
  wipe(secret);
  return rc;
}
#endif

// Another way of writing the same values is worth a try only when the server answered and
// refused the login; an unreachable server would just cost another time-out.
bool worth_another_form(const std::vector<DiagRecord>& records) {
  const bool refused = std::any_of(records.begin(), records.end(), reports_login_refused);
  const bool unreachable = std::any_of(records.begin(), records.end(), [](const DiagRecord& r) {
    return reports_connection_failure(r) || r.sqlstate == "HYT00";
  });
  return refused || !unreachable;
}

}  // namespace

std::unique_ptr<OdbcConnection> OdbcConnection::open(const ConnectionRequest& request,
                                                     bool auto_commit,
                                                     std::vector<DiagRecord>& records) {
  records.clear();
  Handles handles;
#ifndef _WIN32
  // FreeTDS through unixODBC: see session_data_source.h.
  if (is_freetds_driver(request.driver)) {
    std::string error;
    const auto source = SessionDataSource::create(connection_attributes(request), error);
    if (!source) {
      records.push_back({"HY000", 0, error});
      return nullptr;
    }
    if (!connect_once(
            auto_commit, request.login_timeout_seconds, handles, records, [&](SQLHDBC dbc) {
              return connect_to_data_source(dbc, source->name(), request.login, request.password);
            }))
      return nullptr;
    return std::unique_ptr<OdbcConnection>(
        new OdbcConnection(handles.env, handles.dbc, auto_commit));
  }
#endif
  for (const std::string& connection_string : connection_strings(request)) {
    records.clear();
    if (connect_once(auto_commit, request.login_timeout_seconds, handles, records,
                     [&](SQLHDBC dbc) { return driver_connect(dbc, connection_string); })) {
      return std::unique_ptr<OdbcConnection>(
          new OdbcConnection(handles.env, handles.dbc, auto_commit));
    }
    if (!worth_another_form(records)) break;
  }
  return nullptr;
}

OdbcConnection::~OdbcConnection() { close(); }

void OdbcConnection::close() {
  if (dbc_ != SQL_NULL_HANDLE) {
    if (!auto_commit_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = SQL_NULL_HANDLE;
  }
  if (env_ != SQL_NULL_HANDLE) {
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
    env_ = SQL_NULL_HANDLE;
  }
}

bool OdbcConnection::connection_dead() {
  SQLUINTEGER dead = SQL_CD_FALSE;
  const SQLRETURN rc =
      SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, sizeof dead, nullptr);
  return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

}  // namespace rt::odbc
