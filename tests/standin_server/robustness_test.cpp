// Malformed and abandoned input: the offending connection is closed or answered with an
// error, and the server goes on serving everybody else.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "tests/standin_server/test_server.h"

namespace tdstest {
namespace {

class StandinServerRobustness : public ServerTest {
 protected:
  StandinServerRobustness() : ServerTest({"127.0.0.1", 0, 64 * 1024}) {}
};

Bytes header(std::uint8_t type, std::uint8_t status, std::uint16_t length) {
  return {
      type, status, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0, 0,
      1,    0};
}

Bytes raw_packet(std::uint8_t type, std::uint8_t status, const Bytes& payload) {
  Bytes out = header(type, status, static_cast<std::uint16_t>(payload.size() + 8));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

void prelogin(Client& client) {
  client.send(packetize(kPreLogin, build_prelogin()));
  ASSERT_TRUE(client.read_packets().has_value());
}

// An NTLM NEGOTIATE with no domain or workstation named.
const Bytes kNtlmNegotiate = {'N', 'T',  'L',  'M',  'S', 'S', 'P', 0, 1, 0, 0,
                              0,   0x07, 0x82, 0x08, 0,   0,   0,   0, 0, 0, 0,
                              0,   0,    0,    0,    0,   0,   0,   0, 0, 0};

// Logs in with Windows authentication and takes the server's NTLM challenge.
void take_ntlm_challenge(Client& client) {
  prelogin(client);
  LoginFields fields;
  fields.user.clear();
  fields.password.clear();
  fields.integrated_security = true;
  fields.sspi = kNtlmNegotiate;
  client.send(packetize(kLogin7, build_login7(fields)));
  auto challenge = client.read_packets();
  ASSERT_TRUE(challenge.has_value());
  ASSERT_FALSE(challenge->empty());
  EXPECT_EQ(challenge->front().payload.at(0), 0xED) << "an SSPI token";
}

Bytes login_with_word(std::size_t at, std::uint16_t value) {
  Bytes login = build_login7(LoginFields{});
  login[at] = static_cast<std::uint8_t>(value);
  login[at + 1] = static_cast<std::uint8_t>(value >> 8);
  return login;
}

TEST_F(StandinServerRobustness, BrokenConnectionsAreClosedAndOthersCarryOn) {
  struct Case {
    const char* what;
    std::function<void(Client&)> act;
  };
  const Case cases[] = {
      {"packet length below the header size", [](Client& c) { c.send(header(kPreLogin, 1, 4)); }},
      {"packet length above 32767", [](Client& c) { c.send(header(kPreLogin, 1, 0xFFFF)); }},
      {"a request before any login",
       [](Client& c) { c.send(packetize(kSqlBatch, build_sql_batch(u"SELECT 1"))); }},
      {"an old-style TDS 4.2 login",
       [](Client& c) { c.send(raw_packet(kOldLogin, 1, Bytes(600, 0))); }},
      {"PRELOGIN option outside the message",
       [](Client& c) {
         c.send(raw_packet(kPreLogin, 1, {0x00, 0x7F, 0x00, 0x00, 0x06, 0xFF}));
       }},
      {"TLS handshake after PRELOGIN declined encryption",
       [](Client& c) {
         prelogin(c);
         c.send(raw_packet(kPreLogin, 1, {0x16, 0x03, 0x01, 0x00, 0x40, 0x01, 0x00, 0x00, 0x3C}));
       }},
      {"a TLS handshake that is not TLS",
       [](Client& c) {
         c.send(packetize(kPreLogin, build_prelogin(0x01)));
         ASSERT_TRUE(c.read_packets().has_value());
         c.send(raw_packet(kPreLogin, 1, Bytes(300, 0x16)));
       }},
      {"a plain LOGIN7 where the TLS handshake belongs",
       [](Client& c) {
         c.send(packetize(kPreLogin, build_prelogin(0x00)));
         ASSERT_TRUE(c.read_packets().has_value());
         c.send(packetize(kLogin7, build_login7(LoginFields{})));
       }},
      {"an NTLM challenge answered with a request",
       [](Client& c) {
         take_ntlm_challenge(c);
         c.send(packetize(kSqlBatch, build_sql_batch(u"SELECT 1")));
       }},
      {"an NTLM answer that does not hold together",
       [](Client& c) {
         take_ntlm_challenge(c);
         Bytes answer = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0, 3, 0, 0, 0};
         answer.resize(64, 0xFF);  // every offset and length far outside
         c.send(raw_packet(kSspiMessage, 1, answer));
       }},
      {"LOGIN7 host offset past the end",
       [](Client& c) {
         prelogin(c);
         c.send(packetize(kLogin7, login_with_word(36, 0xFFF0)));
       }},
      {"LOGIN7 length beyond the message",
       [](Client& c) {
         prelogin(c);
         c.send(packetize(kLogin7, login_with_word(0, 0x7FFF)));
       }},
      {"LOGIN7 that is far too short",
       [](Client& c) {
         prelogin(c);
         c.send(raw_packet(kLogin7, 1, {0x10, 0, 0, 0}));
       }},
      {"a request growing beyond the size limit",
       [](Client& c) {
         c.login();
         for (int i = 0; i < 3; ++i) c.send(raw_packet(kSqlBatch, 0, Bytes(32000, 'x')));
       }},
      {"packets of one message changing type",
       [](Client& c) {
         c.login();
         c.send(raw_packet(kSqlBatch, 0, Bytes(100, 0)));
         c.send(raw_packet(kRpc, 1, Bytes(100, 0)));
       }},
      {"a second login on a logged-in connection",
       [](Client& c) {
         c.login();
         c.send(packetize(kLogin7, build_login7(LoginFields{})));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Client client(port());
    c.act(client);
    EXPECT_TRUE(client.closed_by_server());
    expect_server_healthy();
  }
}

TEST_F(StandinServerRobustness, ClientsThatVanishLeaveNoTrace) {
  {
    Client client(port());
    client.send({kPreLogin, 1, 0, 50, 0});  // half a header
  }
  expect_server_healthy();
  {
    Client client(port());
    client.login();
    client.send(raw_packet(kSqlBatch, 0, Bytes(1000, 0)));  // a message that never ends
  }
  expect_server_healthy();
  {
    // Gone while the engine works: the answer is written to a dead socket (no SIGPIPE).
    Client client(port());
    client.login();
    client.send(packetize(kSqlBatch, build_sql_batch(u"WAIT")));
    ASSERT_TRUE(engine_.wait_until_waiting());
    client.close();
    engine_.release();
  }
  expect_server_healthy();
}

TEST_F(StandinServerRobustness, MalformedRequestsAreAnsweredWithErrors) {
  Client client(port());
  client.login();

  Bytes odd_batch = all_headers();
  odd_batch.insert(odd_batch.end(), {'S', 0, 'E'});

  Bytes bad_headers = {0xFF, 0xFF, 0, 0};
  put_ucs2(bad_headers, u"SELECT 1");

  auto rpc = [](std::initializer_list<std::uint8_t> parameter) {
    Bytes out = all_headers();
    put_u16le(out, 0xFFFF);
    put_u16le(out, 10);  // sp_executesql
    put_u16le(out, 0);
    out.insert(out.end(), parameter);
    return out;
  };

  struct Case {
    const char* what;
    std::uint8_t type;
    Bytes payload;
    int number;
  };
  const Case cases[] = {
      {"batch text with an odd byte count", kSqlBatch, odd_batch, 4002},
      {"request headers longer than the request", kSqlBatch, bad_headers, 4002},
      {"RPC parameter of an unknown type", kRpc, rpc({0, 0, 0xF0, 1}), 8009},
      {"RPC parameter cut short", kRpc, rpc({0, 0, 0x26, 4, 4, 1}), 8016},
      {"RPC of an unknown procedure id", kRpc,
       [] {
         Bytes out = all_headers();
         put_u16le(out, 0xFFFF);
         put_u16le(out, 99);
         put_u16le(out, 0);
         return out;
       }(),
       4002},
      {"RPC parameter the engine cannot take", kRpc,
       rpc({0, 0, 0x24, 16, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), 8009},
      {"bulk load data", 0x07, Bytes(20, 0), 4002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Response response = client.request(c.type, c.payload);
    ASSERT_NE(response.first(kError), nullptr);
    EXPECT_EQ(response.first(kError)->number, c.number) << response.first(kError)->text;
    EXPECT_EQ(response.first(kError)->severity, 16);
    EXPECT_TRUE(response.final_status() & kDoneError);
    EXPECT_FALSE(response.final_status() & kDoneMore);
    // The same connection still works.
    EXPECT_EQ(client.batch(u"SELECT 1").of(kRow).size(), 1u);
  }
  EXPECT_TRUE(engine_.calls().empty()) << "nothing malformed reaches the engine";
}

}  // namespace
}  // namespace tdstest
