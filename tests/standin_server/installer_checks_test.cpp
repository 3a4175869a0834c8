// The result sets of the installer's checks through the real program and the real client
// stack: the column types of RESTORE FILELISTONLY and HEADERONLY and of xp_fileexist as
// unixODBC + FreeTDS describe and read them in every TDS version, and the start option for
// Windows Authentication mode.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <filesystem>
#include <map>

#include "tests/support/client_tools.h"
#include "tests/support/standin_process.h"

namespace tdstest {
namespace {

struct Described {
  std::string name;
  SQLSMALLINT type = 0;
  SQLULEN size = 0;
};

// A statement handle on a FreeTDS connection of the test's own as sa, for what
// OdbcConnection does not offer: column descriptions and output parameters.
class RawStatement {
 public:
  RawStatement(int port, const std::string& password, const std::string& version) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    std::string connection = "DRIVER=FreeTDS;SERVER=127.0.0.1;PORT=" + std::to_string(port) +
                             ";UID=sa;PWD=" + password + ";DATABASE=master;TDS_Version=" + version +
                             ";ClientCharset=UTF-8;";
    if (SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(connection.data()),
                                       SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
      connected_ = true;
      SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_);
    }
  }
  ~RawStatement() {
    if (stmt_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    if (connected_) SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  RawStatement(const RawStatement&) = delete;
  RawStatement& operator=(const RawStatement&) = delete;

  // SQL_NULL_HSTMT when the connection failed.
  SQLHSTMT get() const { return stmt_; }
  SQLRETURN execute(std::string sql) {
    return SQLExecDirect(stmt_, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
  }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  bool connected_ = false;
};

// The columns of a query's result as the ODBC driver describes them.
std::vector<Described> describe(int port, const std::string& password, const std::string& version,
                                const std::string& sql) {
  RawStatement statement(port, password, version);
  std::vector<Described> columns;
  if (statement.get() == SQL_NULL_HSTMT || !SQL_SUCCEEDED(statement.execute(sql))) return columns;
  SQLSMALLINT count = 0;
  SQLNumResultCols(statement.get(), &count);
  for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
    SQLCHAR name[256];
    SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLDescribeCol(statement.get(), c, name, sizeof name, &name_length, &type, &size, &digits,
                   &nullable);
    columns.push_back({reinterpret_cast<char*>(name), type, size});
  }
  return columns;
}

// Runs `sql` with one text input and one int OUTPUT parameter; the output's value, or nullopt.
std::optional<long> call_with_output(int port, const std::string& password,
                                     const std::string& version, const std::string& sql,
                                     std::string input) {
  RawStatement statement(port, password, version);
  if (statement.get() == SQL_NULL_HSTMT) return std::nullopt;
  SQLLEN input_length = static_cast<SQLLEN>(input.size());
  SQLINTEGER output = -1;
  SQLLEN output_length = 0;
  SQLBindParameter(statement.get(), 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, input.size(), 0,
                   input.data(), 0, &input_length);
  SQLBindParameter(statement.get(), 2, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &output, 0,
                   &output_length);
  SQLRETURN rc = statement.execute(sql);
  while (SQL_SUCCEEDED(rc)) rc = SQLMoreResults(statement.get());  // output values come at the end
  if (rc == SQL_NO_DATA && output_length != SQL_NULL_DATA) return output;
  return std::nullopt;
}

class StandinServerChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    OdbcConnection sa(standin_.port(), "sa", standin_.sa_password(), "7.4");
    ASSERT_TRUE(sa.connected()) << sa.diagnostics();
    std::filesystem::create_directories(standin_.root() / "data");
    ASSERT_TRUE(
        sa.query("CREATE DATABASE tpl ON (NAME = verava9_data, FILENAME = "
                 "'c:\\data\\tpl.mdf') LOG ON (NAME = verava9_log, FILENAME = "
                 "'c:\\data\\tpl.ldf')"))
        << sa.diagnostics();
    ASSERT_TRUE(sa.query("BACKUP DATABASE tpl TO DISK = N'c:\\tpl.bak' WITH COPY_ONLY, INIT"))
        << sa.diagnostics();
  }

  testsupport::StandinProcess standin_;
};

TEST_F(StandinServerChecks, ListingsCarrySqlServersTypesInEveryTdsVersion) {
  for (const char* version : {"7.1", "7.2", "7.3", "7.4"}) {
    SCOPED_TRACE(version);
    auto files = describe(standin_.port(), standin_.sa_password(), version,
                          "RESTORE FILELISTONLY FROM DISK = N'c:\\tpl.bak'");
    ASSERT_EQ(files.size(), 22u);
    std::map<std::string, Described> by_name;
    for (const auto& column : files) by_name[column.name] = column;
    EXPECT_EQ(by_name["LogicalName"].type, SQL_WVARCHAR);
    EXPECT_EQ(by_name["Type"].type, SQL_CHAR);
    EXPECT_EQ(by_name["Type"].size, 1u);
    EXPECT_EQ(by_name["Size"].type, SQL_NUMERIC);
    EXPECT_EQ(by_name["Size"].size, 20u);
    EXPECT_EQ(by_name["CreateLSN"].size, 25u);
    EXPECT_EQ(by_name["FileID"].type, SQL_BIGINT);
    EXPECT_EQ(by_name["UniqueID"].type, SQL_GUID);
    EXPECT_EQ(by_name["SourceBlockSize"].type, SQL_INTEGER);
    EXPECT_EQ(by_name["IsPresent"].type, SQL_BIT);
    EXPECT_EQ(by_name["TDEThumbprint"].type, SQL_VARBINARY);

    auto header = describe(standin_.port(), standin_.sa_password(), version,
                           "RESTORE HEADERONLY FROM DISK = N'c:\\tpl.bak'");
    ASSERT_EQ(header.size(), 56u);
    EXPECT_EQ(header[2].type, SQL_SMALLINT);        // BackupType
    EXPECT_EQ(header[3].type, SQL_TYPE_TIMESTAMP);  // ExpirationDate
    EXPECT_EQ(header[6].type, SQL_TINYINT);         // DeviceType
    EXPECT_EQ(header[43].name, "IsCopyOnly");
    EXPECT_EQ(header[43].type, SQL_BIT);

    OdbcConnection odbc(standin_.port(), "sa", standin_.sa_password(), version);
    auto rows = odbc.query("RESTORE FILELISTONLY FROM DISK = N'c:\\tpl.bak'");
    ASSERT_TRUE(rows.has_value()) << odbc.diagnostics();
    ASSERT_EQ(rows->size(), 2u);
    const OdbcRow& data = (*rows)[0];
    EXPECT_EQ(data[0], "verava9_data");
    EXPECT_EQ(data[2], "D");
    EXPECT_EQ(data[4], "8388608");  // Size: model's 8 MB, as 2019 makes a file without SIZE
    EXPECT_EQ(data[17], "00000000-0000-0000-0000-000000000000");  // DifferentialBaseGUID
    EXPECT_EQ(data[19], "1");                                     // IsPresent
    EXPECT_EQ(data[20], std::nullopt);                            // TDEThumbprint
    auto headers = odbc.query("RESTORE HEADERONLY FROM DISK = N'c:\\tpl.bak'");
    ASSERT_TRUE(headers.has_value()) << odbc.diagnostics();
    ASSERT_EQ(headers->size(), 1u);
    EXPECT_EQ((*headers)[0][9], "tpl");
    EXPECT_EQ((*headers)[0][43], "1");
    EXPECT_EQ((*headers)[0][17].value_or("").size(), 23u) << "a datetime";

    // The ODBC call escape sends the procedure itself, with its OUTPUT parameter, over RPC.
    EXPECT_EQ(call_with_output(standin_.port(), standin_.sa_password(), version,
                               "{call master.dbo.xp_fileexist(?, ?)}", "c:\\tpl.bak"),
              1);
    EXPECT_EQ(call_with_output(standin_.port(), standin_.sa_password(), version,
                               "{call master.dbo.xp_fileexist(?, ?)}", "c:\\none.bak"),
              0);
    auto exists = odbc.query("exec master.dbo.xp_fileexist N'c:\\data'");
    ASSERT_TRUE(exists.has_value()) << odbc.diagnostics();
    EXPECT_EQ(*exists, (std::vector<OdbcRow>{{"0", "1", "1"}}));
    auto owner = odbc.query(
        "select suser_sname(sid), sid from master.dbo.sysdatabases where "
        "name = 'tpl'");
    ASSERT_TRUE(owner.has_value()) << odbc.diagnostics();
    EXPECT_EQ(*owner, (std::vector<OdbcRow>{{"sa", "01"}}));
  }
}

TEST(StandinServerWindowsMode, OnlyTheAdministratorGetsIn) {
  testsupport::StandinProcess standin("Sa-Passw0rd!", {}, {"--windows-auth-only"});
  {
    OdbcConnection sa(standin.port(), "sa", standin.sa_password(), "7.4");
    ASSERT_TRUE(sa.connected()) << sa.diagnostics();
    EXPECT_EQ(sa.query("select serverproperty('IsIntegratedSecurityOnly')"),
              (std::vector<OdbcRow>{{"1"}}));
    EXPECT_TRUE(sa.query("exec sp_addlogin 'app', 'pw'")) << sa.diagnostics();
  }
  CommandResult refused = run_tsql(standin.port(), "app", "pw", "select 1\ngo\nexit\n");
  EXPECT_NE(refused.exit_code, 0);
  EXPECT_NE(refused.output.find("Login failed for user 'app'."), std::string::npos)
      << refused.output;
}

}  // namespace
}  // namespace tdstest
