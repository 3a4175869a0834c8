// Messages split into packets both ways, and several clients at once.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "tests/standin_server/test_server.h"

namespace tdstest {
namespace {

using StandinServerPackets = ServerTest;

TEST_F(StandinServerPackets, RequestsArriveInAnySegmentation) {
  Client client(port());
  client.login();
  // One byte per TCP write, and a request spread over many small packets.
  client.send_bytewise(packetize(kSqlBatch, build_sql_batch(u"ECHO 逐字节"), 4096));
  Response bytewise = client.read_response();
  ASSERT_EQ(bytewise.of(kRow).size(), 1u);
  EXPECT_EQ(bytewise.of(kRow)[0].values[0], "逐字节");

  std::u16string long_text(3000, u'长');
  client.send(packetize(kSqlBatch, build_sql_batch(u"ECHO " + long_text), 512));
  Response split = client.read_response();
  ASSERT_EQ(split.of(kRow).size(), 1u);
  EXPECT_EQ(split.of(kRow)[0].values[0], utf8(long_text.substr(0, 200))) << "cut to the column";
}

TEST_F(StandinServerPackets, LargeAnswersRespectTheNegotiatedPacketSize) {
  Client client(port());
  LoginFields fields;
  fields.packet_size = 512;
  client.login(fields);
  Response response = client.batch(u"ROWS 300");

  ASSERT_GT(response.packets.size(), 10u);
  for (std::size_t i = 0; i < response.packets.size(); ++i) {
    const Packet& p = response.packets[i];
    EXPECT_LE(p.length, 512u);
    EXPECT_EQ(p.type, kReply);
    bool last = i + 1 == response.packets.size();
    EXPECT_EQ(p.status, last ? 0x01 : 0x00) << "packet " << i;
    if (!last) {
      EXPECT_EQ(p.length, 512u) << "only the last packet may be short";
    }
  }
  auto rows = response.of(kRow);
  ASSERT_EQ(rows.size(), 300u);
  EXPECT_EQ(rows[299].values[0], "row 299" + std::string(33, '.'));
  EXPECT_EQ(response.of(kDone).back().count, 300u);
}

TEST_F(StandinServerPackets, ClientsAreServedAtOnceWithTheirOwnSpids) {
  constexpr int kClients = 6;
  std::vector<int> spids(kClients, 0);
  std::vector<int> header_spids(kClients, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      Client client(port());
      client.login();
      Response response = client.batch(u"SPID");
      if (response.of(kRow).size() == 1) spids[i] = std::stoi(*response.of(kRow)[0].values[0]);
      header_spids[i] = response.packets[0].spid;
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<int> distinct(spids.begin(), spids.end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kClients));
  EXPECT_EQ(distinct.count(0), 0u);
  EXPECT_EQ(header_spids, spids) << "the packet header carries the engine's spid";
}

TEST_F(StandinServerPackets, AConnectionWaitingOnTheEngineDoesNotHoldUpOthers) {
  Client slow(port());
  slow.login();
  slow.send(packetize(kSqlBatch, build_sql_batch(u"WAIT")));
  ASSERT_TRUE(engine_.wait_until_waiting());
  expect_server_healthy();
  engine_.release();
  EXPECT_EQ(slow.read_response().of(kRow).size(), 1u);
}

}  // namespace
}  // namespace tdstest
