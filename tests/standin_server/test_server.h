// The protocol server with a FakeEngine behind it, in-process on an ephemeral port.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "standin/server/server.h"
#include "tests/standin_server/fake_engine.h"
#include "tests/standin_server/tds_test_client.h"

namespace tdstest {

class ServerTest : public ::testing::Test {
 protected:
  explicit ServerTest(standin::tds::ServerOptions options = {}) {
    server_ = std::make_unique<standin::tds::Server>(engine_, options);
  }
  ~ServerTest() override {
    engine_.release();  // nothing may stay blocked in the fake engine
    server_->stop();
  }

  int port() const { return server_->port(); }

  // A fresh, logged-in connection that runs one statement: the server is still healthy.
  void expect_server_healthy() {
    Client client(port());
    Response login = client.login();
    ASSERT_NE(login.first(kLoginAck), nullptr);
    Response select = client.batch(u"SELECT 1");
    ASSERT_EQ(select.of(kRow).size(), 1u);
    EXPECT_EQ(select.of(kRow)[0].values[0], "1");
  }

  FakeEngine engine_;
  std::unique_ptr<standin::tds::Server> server_;
};

}  // namespace tdstest
