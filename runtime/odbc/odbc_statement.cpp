// Running one statement (or batch) on an OdbcConnection: bind, execute, read the first
// row when asked, and consume every further result and message.
#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <variant>

#include "runtime/odbc/odbc_connection.h"
#include "runtime/odbc/odbc_diag_reader.h"
#include "runtime/odbc/odbc_wide.h"

namespace rt::odbc {
namespace {

// Beyond this many characters a parameter goes as nvarchar(max).
constexpr std::size_t kLongestVarChar = 4000;

class StatementRun {
 public:
  StatementRun(SQLHSTMT stmt, StatementOutcome& outcome, const MessageSink& on_message)
      : stmt_(stmt), outcome_(outcome), on_message_(on_message) {}

  // Keeps the call's messages and passes its informational ones on; true when the call
  // produced a result to look at.
  bool note(SQLRETURN rc) {
    if (rc == SQL_SUCCESS_WITH_INFO || rc == SQL_ERROR) {
      const std::size_t known = outcome_.records.size();
      append_diagnostics(SQL_HANDLE_STMT, stmt_, outcome_.records);
      pass_on_messages(known);
    }
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) return true;
    if (rc != SQL_NO_DATA) outcome_.failed = true;
    return false;
  }

  void fail(const char* sqlstate, const char* message) {
    outcome_.records.push_back({sqlstate, 0, message});
    outcome_.failed = true;
  }

  bool connection_broke() const {
    return std::any_of(outcome_.records.begin(), outcome_.records.end(),
                       reports_connection_failure);
  }

  bool bind_inputs(const std::vector<std::string>& inputs) {
    values_.reserve(inputs.size());
    lengths_.resize(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      values_.push_back(to_wide(inputs[i]));
      const std::size_t chars = values_[i].size() - 1;
      lengths_[i] = static_cast<SQLLEN>(chars * sizeof(SQLWCHAR));
      const SQLSMALLINT sql_type = chars > kLongestVarChar ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
      const SQLRETURN rc =
          SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                           sql_type, std::max<SQLULEN>(chars, 1), 0, values_[i].data(),
                           static_cast<SQLLEN>(values_[i].size() * sizeof(SQLWCHAR)), &lengths_[i]);
      note(rc);
      if (!SQL_SUCCEEDED(rc)) return false;
    }
    return true;
  }

  void read_rows(SQLSMALLINT columns, const ResultTarget& target) {
    if (target.first_row != nullptr) {
      read_first_row(columns, *target.first_row);
    } else if (target.rows != nullptr) {
      read_all_rows(columns, *target.rows);
    }
  }

 private:
  void pass_on_messages(std::size_t from) {
    if (!on_message_) return;
    for (std::size_t i = from; i < outcome_.records.size(); ++i) {
      if (!is_error_record(outcome_.records[i])) on_message_(outcome_.records[i]);
    }
  }

  void read_all_rows(SQLSMALLINT columns, Session::Rows& rows) {
    while (note(SQLFetch(stmt_))) {
      std::vector<std::string> row(static_cast<std::size_t>(columns));
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (!read_text(static_cast<SQLUSMALLINT>(i + 1), row[i])) return;
      }
      rows.push_back(std::move(row));
      outcome_.row_found = true;
    }
  }

  void read_first_row(SQLSMALLINT columns, const std::vector<Session::Output>& outputs) {
    if (!note(SQLFetch(stmt_))) return;  // no row, or the fetch failed
    if (outputs.size() > static_cast<std::size_t>(columns)) {
      fail("07009", "The query returns fewer columns than there are values to fill.");
      return;
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      const auto column = static_cast<SQLUSMALLINT>(i + 1);
      const bool ok = std::visit(
          [&](auto* target) {
            using Target = std::remove_pointer_t<decltype(target)>;
            if constexpr (std::is_same_v<Target, std::string>) {
              return read_text(column, *target);
            } else {
              return read_number(column, *target);
            }
          },
          outputs[i]);
      if (!ok) return;
    }
    outcome_.row_found = true;
  }

  // A NULL reads as an empty text.
  bool read_text(SQLUSMALLINT column, std::string& target) {
    std::vector<SQLWCHAR> buffer(512);
    std::vector<SQLWCHAR> text;
    for (;;) {
      SQLLEN indicator = 0;
      const SQLRETURN rc =
          SQLGetData(stmt_, column, SQL_C_WCHAR, buffer.data(),
                     static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR)), &indicator);
      if (rc == SQL_NO_DATA) break;
      if (rc == SQL_ERROR) append_diagnostics(SQL_HANDLE_STMT, stmt_, outcome_.records);
      if (!SQL_SUCCEEDED(rc)) {
        outcome_.failed = true;
        return false;
      }
      if (indicator == SQL_NULL_DATA) break;
      const std::size_t room = buffer.size() - 1;  // the driver ends each piece with a NUL
      const std::size_t piece =
          indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR) > room
              ? room
              : static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR);
      text.insert(text.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(piece));
      if (rc == SQL_SUCCESS) break;  // with info (01004): more of the value follows
    }
    target = from_wide(text.data(), text.size());
    return true;
  }

  // A NULL reads as 0.
  template <typename Number>
  bool read_number(SQLUSMALLINT column, Number& target) {
    static_assert(std::is_same_v<Number, std::int16_t> || std::is_same_v<Number, std::int32_t>);
    constexpr SQLSMALLINT c_type =
        std::is_same_v<Number, std::int16_t> ? SQL_C_SSHORT : SQL_C_SLONG;
    Number value = 0;
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt_, column, c_type, &value, sizeof value, &indicator);
    note(rc);
    if (!SQL_SUCCEEDED(rc)) {
      outcome_.failed = true;
      return false;
    }
    target = indicator == SQL_NULL_DATA ? Number{0} : value;
    return true;
  }

  SQLHSTMT stmt_;
  StatementOutcome& outcome_;
  const MessageSink& on_message_;
  std::vector<std::vector<SQLWCHAR>> values_;  // bound inputs stay put until the statement ends
  std::vector<SQLLEN> lengths_;
};

}  // namespace

StatementOutcome OdbcConnection::execute(const std::string& sql,
                                         const std::vector<std::string>& inputs,
                                         const ResultTarget& target,
                                         const MessageSink& on_message) {
  StatementOutcome outcome;
  if (!is_open()) {
    outcome.failed = true;
    outcome.connection_lost = true;
    return outcome;
  }
  SQLHSTMT stmt = SQL_NULL_HANDLE;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) {
    append_diagnostics(SQL_HANDLE_DBC, dbc_, outcome.records);
    outcome.failed = true;
  } else {
    StatementRun run(stmt, outcome, on_message);
    if (run.bind_inputs(inputs)) {
      std::vector<SQLWCHAR> text = to_wide(sql);
      bool have_result =
          run.note(SQLExecDirectW(stmt, text.data(), static_cast<SQLINTEGER>(text.size() - 1)));
      bool rows_pending = target.wanted();
      // Every result of the batch is consumed, so the connection is ready for the next
      // statement and an error in a later result is not missed. A progress message comes
      // as a result of its own, so this loop also hands each one on as it arrives.
      while (!run.connection_broke()) {
        if (have_result && rows_pending) {
          SQLSMALLINT columns = 0;
          if (SQL_SUCCEEDED(SQLNumResultCols(stmt, &columns)) && columns > 0) {
            rows_pending = false;
            run.read_rows(columns, target);
            if (run.connection_broke()) break;
          }
        }
        const std::size_t known_records = outcome.records.size();
        const SQLRETURN rc = SQLMoreResults(stmt);
        if (rc == SQL_NO_DATA || rc == SQL_INVALID_HANDLE) break;
        have_result = run.note(rc);
        // An error that says nothing new, a sequence error or a connection that has died
        // (the driver then fails every further call) leaves nothing to read.
        if (rc == SQL_ERROR && (outcome.records.size() == known_records ||
                                outcome.records.back().sqlstate == "HY010" || connection_dead())) {
          break;
        }
      }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }

  if (std::any_of(outcome.records.begin(), outcome.records.end(), is_error_record)) {
    outcome.failed = true;  // a server error reported alongside a result still fails
  }
  if (outcome.failed &&
      (std::any_of(outcome.records.begin(), outcome.records.end(), reports_connection_failure) ||
       connection_dead())) {
    outcome.connection_lost = true;
    close();
  }
  return outcome;
}

}  // namespace rt::odbc
