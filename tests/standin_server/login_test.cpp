// Pre-login and login over a real socket, against the protocol server with a fake engine.
#include <gtest/gtest.h>

#include <map>

#include "tests/standin_server/test_server.h"

namespace tdstest {
namespace {

using StandinServerLogin = ServerTest;

// The PRELOGIN answer's option table, as token -> data.
std::map<std::uint8_t, Bytes> prelogin_options(const Bytes& payload) {
  std::map<std::uint8_t, Bytes> options;
  for (std::size_t at = 0; payload.at(at) != 0xFF; at += 5) {
    std::size_t offset = (payload.at(at + 1) << 8) | payload.at(at + 2);
    std::size_t length = (payload.at(at + 3) << 8) | payload.at(at + 4);
    options[payload[at]] = Bytes(payload.begin() + static_cast<std::ptrdiff_t>(offset),
                                 payload.begin() + static_cast<std::ptrdiff_t>(offset + length));
  }
  return options;
}

// What PRELOGIN answers to each encryption setting a client sends, on a server that offers
// encryption and on one that forces it; a client that cannot encrypt is then turned away.
TEST(StandinServerEncryption, PreloginSettlesEncryptionAsSqlServerDoes) {
  struct Case {
    std::uint8_t requested;
    bool forced;
    std::uint8_t answered;
    bool closes;
  };
  const Case cases[] = {
      {0x00, false, 0x00, false},  // ENCRYPT_OFF: the login only
      {0x01, false, 0x01, false},  // ENCRYPT_ON: everything
      {0x02, false, 0x02, false},  // ENCRYPT_NOT_SUP: nothing
      {0x03, false, 0x01, false},  // ENCRYPT_REQ: everything
      {0x00, true, 0x03, false},  {0x01, true, 0x01, false},
      {0x02, true, 0x03, true},   {0x03, true, 0x01, false},
  };
  FakeEngine engine;
  standin::tds::Server offering(engine, {});
  standin::tds::Server forcing(engine, {.force_encryption = true});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "client " << int(c.requested) << ", forced " << c.forced);
    Client client(c.forced ? forcing.port() : offering.port());
    client.send(packetize(kPreLogin, build_prelogin(c.requested)));
    auto packets = client.read_packets();
    ASSERT_TRUE(packets.has_value());
    ASSERT_EQ(packets->size(), 1u);
    EXPECT_EQ((*packets)[0].type, kReply);
    auto options = prelogin_options((*packets)[0].payload);
    EXPECT_EQ(options[0x00], (Bytes{15, 0, 0x07, 0xD0, 0, 0})) << "version 15.0.2000";
    EXPECT_EQ(options[0x01], Bytes{c.answered});
    EXPECT_EQ(options[0x04], Bytes{0x00}) << "no MARS";
    if (c.closes) {
      EXPECT_TRUE(client.closed_by_server());
    }
  }
  // A login without PRELOGIN cannot be encrypted: a forcing server does not take it.
  Client bare(forcing.port());
  bare.send(packetize(kLogin7, build_login7(LoginFields{})));
  EXPECT_TRUE(bare.closed_by_server());
  EXPECT_TRUE(engine.logins().empty());
  engine.release();
}

// LOGINACK carries the lower of the client's TDS version and the release's, and the release's
// program version.
TEST(StandinServerReleases, LoginAckCarriesTheReleasesVersions) {
  struct Case {
    standin::tds::TdsVersion server;
    standin::tds::ServerVersion program;
    std::uint32_t client;
    std::uint32_t answered;
  };
  using standin::tds::TdsVersion;
  const Case cases[] = {
      {TdsVersion::V7_2, {9, 0, 5000}, kTds74, kTds72},       // 2005
      {TdsVersion::V7_3B, {10, 50, 6000}, kTds74, kTds73B},   // 2008 R2
      {TdsVersion::V7_3B, {10, 0, 6000}, kTds72, kTds72},     // 2008, an older client
      {TdsVersion::V7_4, {11, 0, 7001}, kTds73A, kTds73A},    // 2012
      {TdsVersion::V7_4, {16, 0, 1000}, 0x75000005, kTds74},  // 2022, a newer client
  };
  FakeEngine engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "server " << static_cast<unsigned>(c.server)
                                    << ", client " << c.client);
    standin::tds::Server server(engine, {.tds_version = c.server, .product_version = c.program});
    Client client(server.port());
    LoginFields fields;
    fields.version = c.client;
    Response response = client.login(fields);
    const Token* ack = response.first(kLoginAck);
    ASSERT_NE(ack, nullptr);
    EXPECT_EQ(ack->tds_version, c.answered);
    EXPECT_EQ(ack->program_version, (Bytes{c.program.major, c.program.minor,
                                           static_cast<std::uint8_t>(c.program.build >> 8),
                                           static_cast<std::uint8_t>(c.program.build)}));
    // The answers that follow are in the agreed version's format.
    Response fail = client.batch(u"FAIL");
    ASSERT_NE(fail.first(kError), nullptr);
    EXPECT_EQ(fail.first(kError)->number, 208);
  }
  engine.release();
}

TEST_F(StandinServerLogin, LoginAnswersLikeSqlServer) {
  Client client(port());
  LoginFields fields;
  fields.odbc = true;
  fields.host = u"POS-01";
  fields.app = u"installer";
  Response response = client.login(fields);

  std::vector<std::uint8_t> order;
  for (const Token& t : response.tokens) order.push_back(t.type);
  EXPECT_EQ(order, (std::vector<std::uint8_t>{kEnvChange, kInfo, kEnvChange, kEnvChange, kInfo,
                                              kLoginAck, kEnvChange, kDone}));
  const auto& t = response.tokens;
  EXPECT_EQ(t[0].env_type, 1);
  EXPECT_EQ(t[0].new_text, "master");
  EXPECT_EQ(t[1].number, 5701);
  EXPECT_EQ(t[1].text, "Changed database context to 'master'.");
  EXPECT_EQ(t[1].server, "STANDIN");
  EXPECT_EQ(t[2].env_type, 7);
  EXPECT_EQ(t[2].new_value, (Bytes{0x04, 0x08, 0xD0, 0x00, 0x00})) << "Chinese_PRC_CI_AS";
  EXPECT_EQ(t[3].env_type, 2);
  EXPECT_EQ(t[3].new_text, "us_english");
  EXPECT_EQ(t[4].number, 5703);
  EXPECT_EQ(t[5].tds_version, kTds74);
  EXPECT_EQ(t[5].program, "Microsoft SQL Server");
  EXPECT_EQ(t[6].env_type, 4);
  EXPECT_EQ(t[6].new_text, "4096");
  EXPECT_EQ(t[7].status, 0);

  // Every packet after the login carries the connection's spid.
  EXPECT_EQ(response.packets[0].spid, 51);
  auto logins = engine_.logins();
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].user, "sa");
  EXPECT_EQ(logins[0].password, "Sa-Passw0rd!");
  EXPECT_EQ(logins[0].host, "POS-01");
  EXPECT_EQ(logins[0].program, "installer");
  EXPECT_TRUE(logins[0].ansi_defaults) << "fODBC turns the ANSI defaults on";
}

TEST_F(StandinServerLogin, NegotiatesTheLowerVersion) {
  struct Case {
    std::uint32_t client;
    std::uint32_t answered;
  };
  const Case cases[] = {{kTds71, kTds71},   {kTds72, kTds72}, {kTds73A, kTds73A},
                        {kTds73B, kTds73B}, {kTds74, kTds74}, {0x75000005, kTds74}};
  for (const Case& c : cases) {
    Client client(port());
    LoginFields fields;
    fields.version = c.client;
    Response response = client.login(fields);
    ASSERT_NE(response.first(kLoginAck), nullptr);
    EXPECT_EQ(response.first(kLoginAck)->tds_version, c.answered) << std::hex << c.client;
    // The version shapes every later answer (row counts, line numbers): check one.
    Response fail = client.batch(u"FAIL");
    ASSERT_NE(fail.first(kError), nullptr) << std::hex << c.client;
    EXPECT_EQ(fail.first(kError)->line, 3u);
    EXPECT_EQ(fail.first(kError)->number, 208);
  }
}

TEST_F(StandinServerLogin, PacketSizeIsNegotiatedWithinLimits) {
  struct Case {
    std::uint32_t requested;
    const char* granted;
  };
  const Case cases[] = {{0, "4096"}, {512, "512"}, {8000, "8000"}, {100, "512"}, {65536, "32767"}};
  for (const Case& c : cases) {
    Client client(port());
    LoginFields fields;
    fields.packet_size = c.requested;
    Response response = client.login(fields);
    std::string granted;
    for (const Token& t : response.tokens)
      if (t.type == kEnvChange && t.env_type == 4) granted = t.new_text;
    EXPECT_EQ(granted, c.granted) << c.requested;
  }
}

TEST_F(StandinServerLogin, RefusedLoginSendsTheEngineErrorAndCloses) {
  Client client(port());
  LoginFields fields;
  fields.password = u"wrong";
  Response response = client.login(fields);
  ASSERT_EQ(response.tokens.size(), 2u);
  EXPECT_EQ(response.tokens[0].type, kError);
  EXPECT_EQ(response.tokens[0].number, 18456);
  EXPECT_EQ(response.tokens[0].severity, 14);
  EXPECT_EQ(response.tokens[0].text, "Login failed for user 'sa'.");
  EXPECT_EQ(response.tokens[1].type, kDone);
  EXPECT_EQ(response.tokens[1].status & kDoneError, kDoneError);
  EXPECT_EQ(response.first(kLoginAck), nullptr);
  EXPECT_TRUE(client.closed_by_server());
}

TEST_F(StandinServerLogin, RefusesWindowsAuthentication) {
  Client client(port());
  LoginFields fields;
  fields.integrated_security = true;
  Response response = client.login(fields);
  ASSERT_NE(response.first(kError), nullptr);
  EXPECT_EQ(response.first(kError)->number, 18452);
  EXPECT_TRUE(engine_.logins().empty());
  EXPECT_TRUE(client.closed_by_server());
}

}  // namespace
}  // namespace tdstest
