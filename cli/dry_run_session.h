// The session of a dry run: connects as the administrator and sends what only reads (the
// existence and in-use queries, checks of the template and the folder); every other
// statement is reported instead of sent, and reported as succeeded. The reconnection as the
// application's login, whose login a real run would have just created, is reported too: from
// then on nothing reaches the server.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cli/forwarding_session.h"

namespace cli {

class DryRunSession : public ForwardingSession {
 public:
  using Report = std::function<void(std::string_view action)>;

  // `admin_login` tells the administrator's login when it connects (the entry may still
  // change after the session is made).
  DryRunSession(std::unique_ptr<rt::Session> inner, std::function<std::string()> admin_login,
                Report report);

  void connect() override;
  void disconnect() override;
  bool connected() const override;
  void execute_immediate(const std::string& sql) override;
  void select_into(const std::string& sql, const std::vector<std::string>& inputs,
                   const std::vector<Output>& outputs) override;
  void execute_statement(const std::string& sql) override;

 private:
  bool may_send(const std::string& sql) const;
  void hold_back(const std::string& sql, long result = 0);

  std::function<std::string()> admin_login_;
  Report report_;
  bool pretending_ = false;  // connected in the report only
};

}  // namespace cli
