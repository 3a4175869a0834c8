// Application locks through the real program and the real client stack: the ODBC call escape
// hands the procedure's own status back (the RPC's return status), and a second client is
// refused while the first holds the lock, granted once it has gone.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <optional>
#include <string>

#include "tests/support/client_tools.h"
#include "tests/support/standin_process.h"

namespace tdstest {
namespace {

// A FreeTDS connection of its own as sa, open until destroyed, as the installer keeps one.
class LockSession {
 public:
  LockSession(int port, const std::string& password) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    std::string connection = "DRIVER=FreeTDS;SERVER=127.0.0.1;PORT=" + std::to_string(port) +
                             ";UID=sa;PWD=" + password +
                             ";DATABASE=master;TDS_Version=7.4;ClientCharset=UTF-8;";
    connected_ =
        SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(connection.data()),
                                       SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
  }
  ~LockSession() {
    if (connected_) SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  LockSession(const LockSession&) = delete;
  LockSession& operator=(const LockSession&) = delete;

  bool connected() const { return connected_; }

  // {? = call sp_getapplock(?, 'Exclusive', 'Session', timeout)}: the status, or nullopt.
  std::optional<long> get_exclusive(std::string resource, int timeout = 0) {
    return call(
        "{? = call sp_getapplock(?, 'Exclusive', 'Session', " + std::to_string(timeout) + ")}",
        std::move(resource));
  }
  std::optional<long> release(std::string resource) {
    return call("{? = call sp_releaseapplock(?, 'Session')}", std::move(resource));
  }

 private:
  std::optional<long> call(std::string sql, std::string resource) {
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!connected_ || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &statement)))
      return std::nullopt;
    SQLINTEGER status = 12345;
    SQLLEN status_length = 0;
    SQLLEN resource_length = static_cast<SQLLEN>(resource.size());
    SQLBindParameter(statement, 1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &status, 0,
                     &status_length);
    SQLBindParameter(statement, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, resource.size(), 0,
                     resource.data(), 0, &resource_length);
    SQLRETURN rc = SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
    // An error the procedure raises (1223) still comes with its status.
    while (rc != SQL_NO_DATA && rc != SQL_INVALID_HANDLE) {
      rc = SQLMoreResults(statement);
      if (rc == SQL_ERROR) rc = SQLMoreResults(statement);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    if (status_length == SQL_NULL_DATA || status == 12345) return std::nullopt;
    return status;
  }

  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
};

TEST(StandinServerApplicationLocks, TheCallEscapeReturnsTheLocksStatus) {
  testsupport::StandinProcess standin;
  std::optional<LockSession> first(std::in_place, standin.port(), standin.sa_password());
  LockSession second(standin.port(), standin.sa_password());
  ASSERT_TRUE(first->connected());
  ASSERT_TRUE(second.connected());
  EXPECT_EQ(first->get_exclusive("install verava9"), 0);
  EXPECT_EQ(second.get_exclusive("install verava9"), -1);
  EXPECT_EQ(second.release("install verava9"), -999);

  // The holder's machine and login time, as a refused installer would show them.
  tdstest::OdbcConnection observer(standin.port(), "sa", standin.sa_password(), "7.4");
  auto holder = observer.query(
      "select p.hostname, len(p.login_time) from sys.dm_tran_locks l join "
      "master.dbo.sysprocesses p on p.spid = l.request_session_id "
      "where l.resource_type = 'APPLICATION' and l.request_status = 'GRANT'");
  ASSERT_TRUE(holder.has_value()) << observer.diagnostics();
  ASSERT_EQ(holder->size(), 1u);
  EXPECT_FALSE((*holder)[0][0].value_or("").empty());
  EXPECT_EQ((*holder)[0][1], "23");

  // The connection ends: its session lock goes with it, once the server has seen it go.
  first.reset();
  auto status = second.get_exclusive("install verava9", 30000);
  EXPECT_TRUE(status == 0 || status == 1) << status.value_or(-12345);
  EXPECT_EQ(second.release("install verava9"), 0);
}

}  // namespace
}  // namespace tdstest
