// What an installation tells its front-end while it runs, and what only the operator can
// answer. Every text is final: a front-end shows it as it comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "install/outcome.h"

namespace install {

class Events {
 public:
  virtual ~Events() = default;
  virtual void status(std::string_view text) = 0;    // the status line
  virtual void log_line(std::string_view text) = 0;  // a line of the running log
  // The restore's or the copy's percentage behind the status line; -1 clears it.
  virtual void progress(int percent) = 0;
  virtual void busy(bool busy) = 0;
  virtual void message(std::string_view title, std::string_view text) = 0;
  // Just before the success box.
  virtual void installed() {}
  virtual void refused(const Refusal& /*refusal*/) {}
  // Each operation on the server as sent: "connect LOGIN", the statement (a query's inputs
  // after " -- inputs: "), "-- failed: ERROR" after one that failed. Never a password.
  virtual void statement(std::string_view /*record*/) {}
  // A dry run's change that was not made ("would send: ...").
  virtual void dry_run_action(std::string_view /*action*/) {}
  // A front-end that keeps a record for support asks for the server's version and edition,
  // read once after the administrator's connection.
  virtual bool wants_server_details() const { return false; }
  virtual void server_details(std::string_view /*version*/, std::string_view /*edition*/) {}
  // ... and, at the end, the copies of old databases lying in the data folder.
  virtual void old_database_copies(std::size_t /*count*/, std::uint64_t /*bytes*/) {}
  // Called repeatedly while the installation waits on a long operation of its own (the
  // template's copy), so that a window can repaint.
  virtual void keep_alive() {}
};

class Operator {
 public:
  virtual ~Operator() = default;
  // The old database is about to be replaced: true when the operator confirmed (the window
  // asks for the check code).
  virtual bool confirm_replacement() = 0;
  // The server takes Windows logins only: true when the operator agrees to switch it to mixed
  // mode and restart its service (the window asks yes or no, dbinstall has
  // --enable-mixed-mode).
  virtual bool enable_mixed_mode() = 0;
};

}  // namespace install
