// The installation's way to the server: every operation goes through here, so that each is
// reported as sent (with the passwords masked, which a statement carries and a server's
// message may echo) and a dry run sends only what reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/entries.h"
#include "install/events.h"
#include "install/password_mask.h"
#include "runtime/session.h"

namespace install {

// The record of a query for the statement log: its text, then its inputs.
std::string query_record(const std::string& sql, const std::vector<std::string>& inputs);

// Connects `session` to master of the entries' server as `login`: the application's login with
// its fixed password, any other with the administrator's. True when connected.
bool connect_to_master(rt::Session& session, const Entries& entries, const std::string& login);

class Server {
 public:
  Server(rt::Session& session, const Entries& entries, Events& events)
      : session_(session), entries_(entries), events_(events), mask_(PasswordMask::of(entries)) {}

  rt::Session& session() { return session_; }

  // Connects to master as `login`: the application's login with its fixed password, any other
  // with the administrator's. True when connected.
  bool connect(const std::string& login);
  void disconnect();
  // The result code: 0 success, 100 no row, -1 failure.
  long execute(const std::string& sql);
  long select_into(const std::string& sql, const std::vector<std::string>& inputs,
                   const std::vector<rt::Session::Output>& outputs);
  long execute_statement(const std::string& sql);
  long select_rows(const std::string& sql, const std::vector<std::string>& inputs,
                   rt::Session::Rows& rows);

  // A dry run's connection that was reported, not made.
  bool pretending() const { return pretending_; }
  long result_code() const { return session_.result_code; }
  const std::string& error_text() const { return session_.error_text; }
  const std::vector<long>& error_numbers() const { return session_.error_numbers; }
  // Of the last refused connection, and of the last failed operation of any kind.
  const std::string& connect_error() const { return connect_error_; }
  const std::string& last_error() const { return last_error_; }

 private:
  long after(std::string_view record);
  bool may_send(const std::string& sql) const;
  long hold_back(const std::string& sql, long result);

  rt::Session& session_;
  const Entries& entries_;
  Events& events_;
  PasswordMask mask_;
  std::string connect_error_;
  std::string last_error_;
  bool pretending_ = false;  // a dry run's connection that was not made
};

// A column of a row the server answered, as a whole number: none where the row is shorter or
// the column holds anything else (NULL reads as "").
std::optional<std::int64_t> whole_number_in(const std::vector<std::string>& row,
                                            std::size_t column);

}  // namespace install
