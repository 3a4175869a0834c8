#include "runtime/odbc/odbc_connection.h"

#include <algorithm>

#include "runtime/odbc/odbc_diag_reader.h"
#include "runtime/odbc/odbc_wide.h"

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

// One SQLDriverConnect; the handles come back allocated and connected, or freed.
bool connect_once(const std::string& connection_string, bool auto_commit, Handles& handles,
                  std::vector<DiagRecord>& records) {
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
                    reinterpret_cast<SQLPOINTER>(OdbcConnection::kLoginTimeoutSeconds), 0);
  SQLSetConnectAttr(handles.dbc, SQL_ATTR_AUTOCOMMIT,
                    reinterpret_cast<SQLPOINTER>(
                        static_cast<SQLULEN>(auto_commit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
                    0);

  std::vector<SQLWCHAR> wide = to_wide(connection_string);
  SQLSMALLINT out_length = 0;
  const SQLRETURN rc = SQLDriverConnectW(handles.dbc, nullptr, wide.data(), SQL_NTS, nullptr, 0,
                                         &out_length, SQL_DRIVER_NOPROMPT);
  std::fill(wide.begin(), wide.end(), SQLWCHAR{0});  // it holds the password
  append_diagnostics(SQL_HANDLE_DBC, handles.dbc, records);
  if (!SQL_SUCCEEDED(rc)) {
    handles.free();
    return false;
  }
  return true;
}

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

std::unique_ptr<OdbcConnection> OdbcConnection::open(
    const std::vector<std::string>& connection_strings, bool auto_commit,
    std::vector<DiagRecord>& records) {
  for (const std::string& connection_string : connection_strings) {
    records.clear();
    Handles handles;
    if (connect_once(connection_string, auto_commit, handles, records)) {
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
