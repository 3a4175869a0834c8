// A database session that hands every operation to another one: the base of the sessions
// dbinstall puts around the real one to watch or hold back what the install procedure sends.
// The procedure sets the connection fields and reads the results on this object; they are
// copied to the inner session before each operation and back after it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/session.h"

namespace cli {

class ForwardingSession : public rt::Session {
 public:
  explicit ForwardingSession(std::unique_ptr<rt::Session> inner);

  void connect() override;
  void disconnect() override;
  bool connected() const override;
  void execute_immediate(const std::string& sql) override;
  void select_into(const std::string& sql, const std::vector<std::string>& inputs,
                   const std::vector<Output>& outputs) override;
  void execute_statement(const std::string& sql) override;

 protected:
  // Sets the results as a successful operation leaves them.
  void succeed(long code = 0);

 private:
  void pass_fields();
  void take_results();

  std::unique_ptr<rt::Session> inner_;
};

}  // namespace cli
