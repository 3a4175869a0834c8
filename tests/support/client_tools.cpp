#include "tests/support/client_tools.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tdstest {

CommandResult run_command(const std::string& command) {
  CommandResult result;
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = ::pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

CommandResult run_tsql(int port, const std::string& user, const std::string& password,
                       const std::string& input, const std::string& tds_version,
                       const std::vector<std::string>& settings) {
  auto dir = std::filesystem::temp_directory_path() /
             ("tsql-input-" + std::to_string(::getpid()) + "-" + std::to_string(port));
  std::filesystem::create_directories(dir);
  auto input_file = dir / "input.sql";
  std::ofstream(input_file) << input;
  std::string command = "timeout 30 env";
  if (!tds_version.empty()) command += " TDSVER=" + tds_version;
  if (settings.empty()) {
    command += " tsql -H 127.0.0.1 -p " + std::to_string(port);
  } else {
    auto config_file = dir / "freetds.conf";
    std::ofstream config(config_file);
    config << "[standin]\n\thost = 127.0.0.1\n\tport = " << port << "\n";
    for (const std::string& setting : settings) config << "\t" << setting << "\n";
    command += " FREETDSCONF='" + config_file.string() + "' tsql -S standin";
  }
  command += " -U '" + user + "' -P '" + password + "' < '" + input_file.string() + "'";
  CommandResult result = run_command(command);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return result;
}

OdbcConnection::OdbcConnection(int port, const std::string& user, const std::string& password,
                               const std::string& tds_version, const std::string& extra) {
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
  SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(10), 0);
  std::string connection = "DRIVER=FreeTDS;SERVER=127.0.0.1;PORT=" + std::to_string(port) +
                           ";UID=" + user + ";PWD=" + password +
                           ";DATABASE=master;TDS_Version=" + tds_version + ";ClientCharset=UTF-8;" +
                           extra;
  SQLCHAR out[1024];
  SQLSMALLINT out_length = 0;
  SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(connection.data()),
                                  SQL_NTS, out, sizeof out, &out_length, SQL_DRIVER_NOPROMPT);
  connected_ = SQL_SUCCEEDED(rc);
  if (!connected_) collect_diagnostics(SQL_HANDLE_DBC, dbc_);
}

OdbcConnection::~OdbcConnection() {
  if (connected_) SQLDisconnect(dbc_);
  if (dbc_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  if (env_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

void OdbcConnection::collect_diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  diagnostics_.clear();
  for (SQLSMALLINT i = 1;; ++i) {
    SQLCHAR state[6];
    SQLCHAR text[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &length)))
      break;
    diagnostics_ += std::string(reinterpret_cast<char*>(state)) + " [" + std::to_string(native) +
                    "] " + reinterpret_cast<char*>(text) + "\n";
  }
}

std::optional<std::vector<OdbcRow>> OdbcConnection::query(
    const std::string& sql, const std::vector<OdbcParameter>& parameters) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
  // Buffers stay alive until the statement has run.
  std::vector<long> numbers(parameters.size());
  std::vector<std::u16string> wide(parameters.size());
  std::vector<std::string> narrow(parameters.size());
  std::vector<SQLLEN> indicators(parameters.size());
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    auto number = static_cast<SQLUSMALLINT>(i + 1);
    const OdbcParameter& p = parameters[i];
    if (const auto* n = std::get_if<long>(&p)) {
      numbers[i] = *n;
      indicators[i] = 0;
      SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &numbers[i],
                       0, &indicators[i]);
    } else if (const auto* w = std::get_if<WideText>(&p)) {
      wide[i] = w->text;
      indicators[i] = static_cast<SQLLEN>(wide[i].size() * 2);
      SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                       std::max<SQLULEN>(wide[i].size(), 1), 0, wide[i].data(), 0, &indicators[i]);
    } else if (const auto* s = std::get_if<std::string>(&p)) {
      narrow[i] = *s;
      indicators[i] = static_cast<SQLLEN>(narrow[i].size());
      SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                       std::max<SQLULEN>(narrow[i].size(), 1), 0, narrow[i].data(), 0,
                       &indicators[i]);
    } else {
      indicators[i] = SQL_NULL_DATA;
      SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &numbers[i],
                       0, &indicators[i]);
    }
  }
  std::string text = sql;
  SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
  // A statement without a result set or row count (CREATE, USE ...) ends with SQL_NO_DATA.
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
    collect_diagnostics(SQL_HANDLE_STMT, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return std::nullopt;
  }
  std::vector<OdbcRow> rows;
  SQLSMALLINT columns = 0;
  SQLNumResultCols(stmt, &columns);
  while (columns > 0 && SQL_SUCCEEDED(SQLFetch(stmt))) {
    OdbcRow row;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
      char value[4096];
      SQLLEN length = 0;
      SQLGetData(stmt, c, SQL_C_CHAR, value, sizeof value, &length);
      if (length == SQL_NULL_DATA) {
        row.push_back(std::nullopt);
      } else {
        row.push_back(std::string(value));
      }
    }
    rows.push_back(std::move(row));
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return rows;
}

}  // namespace tdstest
