// The server connection of the window, against a scripted session.
#include "tests/core/window_fixture.h"

namespace {

using testing_support::WindowFixture;

class WMainConnect : public WindowFixture {};

TEST_F(WMainConnect, SetsTheFieldsInOrderAndChoosesThePasswordByLogin) {
  open_main([this](ui::WMain& w) {
    ui.type(w, "sle_sqlserver", "  10.0.0.5,1433 ");
    ui.type(w, "sle_password", " typed;pw ");
    EXPECT_TRUE(w.wf_connect_db("sa"));
    EXPECT_TRUE(w.wf_connect_db("verava9"));
  });
  ASSERT_EQ(session->calls.size(), 4u);
  EXPECT_EQ(session->calls[0].operation, "disconnect");
  const auto& admin = session->calls[1];
  EXPECT_EQ(admin.operation, "connect");
  EXPECT_EQ(admin.server, "  10.0.0.5,1433 ");
  EXPECT_EQ(admin.database, "master");
  EXPECT_EQ(admin.login, "sa");
  EXPECT_EQ(admin.password, " typed;pw ");
  EXPECT_TRUE(admin.auto_commit);
  EXPECT_EQ(session->dbms_name, "MSS Microsoft SQL Server 6.x");
  const auto& application = session->calls[3];
  EXPECT_EQ(application.login, "verava9");
  EXPECT_EQ(application.password, "wnqzpte");
  // One log line per success, nothing on the status line.
  EXPECT_EQ(w_main->text("mle_1"), "none连接数据库成功\r\n连接数据库成功\r\n");
  EXPECT_EQ(w_main->text("st_info"), "");
}

TEST_F(WMainConnect, RefusalShowsTheMessageAndLeavesTheSessionUnconnected) {
  session->answer("connect", "", -1, "Login failed for user 'sa'.");
  bool connected = true;
  open_main([&](ui::WMain& w) {
    session->is_connected = true;  // an earlier connection is ended first
    connected = w.wf_connect_db("sa");
  });
  EXPECT_FALSE(connected);
  EXPECT_FALSE(session->connected());
  ASSERT_EQ(ui.messages().size(), 1u);
  EXPECT_EQ(ui.messages()[0].title, "KorvaneV10");
  EXPECT_EQ(ui.messages()[0].text, "不能连接到数据库。");
  EXPECT_EQ(w_main->text("mle_1"), "none");
}

TEST_F(WMainConnect, ARefusedCertificateIsExplainedAfterTheRefusal) {
  session->answer("connect", "", -1, "SSL Provider: The certificate chain was issued by ...");
  session->certificate_refused = true;
  bool connected = true;
  open_main([&](ui::WMain& w) { connected = w.wf_connect_db("sa"); });
  EXPECT_FALSE(connected);
  ASSERT_EQ(ui.messages().size(), 2u);
  EXPECT_EQ(ui.messages()[0].title, "KorvaneV10");
  EXPECT_EQ(ui.messages()[0].text, "不能连接到数据库。");
  EXPECT_EQ(ui.messages()[1].title, "警告");
  EXPECT_NE(ui.messages()[1].text.find("证书"), std::string::npos);
  EXPECT_NE(ui.messages()[1].text.find("(local)"), std::string::npos);
  EXPECT_EQ(w_main->text("mle_1"), "none");
}

}  // namespace
