// How requests are answered: statement ends, errors, procedure calls, cancels, progress,
// dropped connections and transactions.
#include <gtest/gtest.h>

#include "tests/standin_server/test_server.h"

namespace tdstest {
namespace {

using StandinServerRequests = ServerTest;

const Bytes kChinese = {0x04, 0x08, 0xD0, 0x00, 0x00};

std::vector<std::uint8_t> token_types(const Response& response) {
  std::vector<std::uint8_t> types;
  for (const Token& t : response.tokens) types.push_back(t.type);
  return types;
}

// An RPC request by procedure id (or name) with the given raw parameters.
Bytes rpc(std::uint16_t id, std::u16string_view name, const std::vector<Bytes>& parameters,
          bool headers = true) {
  Bytes out = headers ? all_headers() : Bytes{};
  if (name.empty()) {
    put_u16le(out, 0xFFFF);
    put_u16le(out, id);
  } else {
    put_u16le(out, static_cast<std::uint16_t>(name.size()));
    put_ucs2(out, name);
  }
  put_u16le(out, 0);
  for (const Bytes& p : parameters) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes nvarchar_parameter(std::u16string_view name, std::u16string_view value,
                         bool collation = true) {
  Bytes out;
  put_b_varchar(out, name);
  put_u8(out, 0);
  put_u8(out, 0xE7);
  put_u16le(out, 8000);
  if (collation) out.insert(out.end(), kChinese.begin(), kChinese.end());
  put_u16le(out, static_cast<std::uint16_t>(value.size() * 2));
  put_ucs2(out, value);
  return out;
}

Bytes int_parameter(std::u16string_view name, std::int32_t value, bool output = false) {
  Bytes out;
  put_b_varchar(out, name);
  put_u8(out, output ? 1 : 0);
  out.insert(out.end(), {0x26, 4, 4});
  put_u32le(out, static_cast<std::uint32_t>(value));
  return out;
}

TEST_F(StandinServerRequests, StatementsEndWithDoneMoreUntilTheLast) {
  for (std::uint32_t version : {kTds71, kTds74}) {
    SCOPED_TRACE(version);
    Client client(port());
    LoginFields fields;
    fields.version = version;
    client.login(fields);
    Response response = client.batch(u"TWO");
    EXPECT_EQ(token_types(response),
              (std::vector<std::uint8_t>{kInfo, kDone, kColMetadata, kRow, kDone}));
    auto dones = response.of(kDone);
    EXPECT_EQ(dones[0].status, kDoneMore);
    EXPECT_EQ(dones[1].status, kDoneCount);
    EXPECT_EQ(dones[1].count, 1u);
    EXPECT_EQ(response.first(kInfo)->text, "first statement");

    auto columns = response.first(kColMetadata)->columns;
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(columns[0].type, 0x26);
    EXPECT_EQ(columns[0].max_length, 4);
    EXPECT_FALSE(columns[0].nullable);

    Response fail = client.batch(u"FAIL");
    EXPECT_EQ(token_types(fail), (std::vector<std::uint8_t>{kError, kDone}));
    EXPECT_EQ(fail.first(kError)->severity, 16);
    EXPECT_EQ(fail.first(kError)->text, "Invalid object name 'nowhere'.");
    EXPECT_EQ(fail.final_status(), kDoneError);
  }
}

TEST_F(StandinServerRequests, TextColumnsCarryTheServerCollation) {
  Client client(port());
  client.login();
  Response response = client.batch(u"ECHO 总部");
  auto columns = response.first(kColMetadata)->columns;
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(columns[0].type, 0xE7);
  EXPECT_EQ(columns[0].max_length, 400);
  EXPECT_EQ(columns[0].collation, kChinese);
  EXPECT_TRUE(columns[0].nullable);
  EXPECT_EQ(columns[0].name, "echo");
  EXPECT_EQ(response.of(kRow)[0].values[0], "总部");
}

TEST_F(StandinServerRequests, DatabaseChangesBecomeEnvChanges) {
  Client client(port());
  client.login();
  Response response = client.batch(u"USE verava9");
  ASSERT_EQ(response.tokens.size(), 3u);
  EXPECT_EQ(response.tokens[0].type, kEnvChange);
  EXPECT_EQ(response.tokens[0].env_type, 1);
  EXPECT_EQ(response.tokens[0].new_text, "verava9");
  EXPECT_EQ(response.tokens[0].old_text, "master");
  EXPECT_EQ(response.tokens[1].number, 5701);
}

TEST_F(StandinServerRequests, ProcedureCallsReturnStatusAndOutputParameters) {
  for (std::uint32_t version : {kTds71, kTds74}) {
    SCOPED_TRACE(version);
    Client client(port());
    LoginFields fields;
    fields.version = version;
    client.login(fields);
    bool v72 = version >= kTds72;

    // sp_executesql by id: the engine gets the decoded values.
    Response response =
        client.request(kRpc, rpc(10, u"",
                                 {nvarchar_parameter(u"", u"select @P1, @P2"),
                                  nvarchar_parameter(u"", u"@P1 int, @P2 nvarchar(10)"),
                                  int_parameter(u"@P1", 42), nvarchar_parameter(u"@P2", u"分店")},
                                 v72));
    EXPECT_EQ(token_types(response), (std::vector<std::uint8_t>{kColMetadata, kRow, kDoneInProc,
                                                                kReturnStatus, kDoneProc}));
    EXPECT_EQ(response.of(kRow)[0].values, (std::vector<std::optional<std::string>>{"42", "分店"}));
    EXPECT_EQ(response.of(kDoneInProc)[0].status, kDoneMore | kDoneCount);
    EXPECT_EQ(response.first(kReturnStatus)->return_status, 0);
    EXPECT_EQ(response.final_status(), 0);
    auto call = engine_.calls().back();
    EXPECT_EQ(call.procedure, "sp_executesql");
    ASSERT_EQ(call.parameters.size(), 4u);
    EXPECT_EQ(std::get<std::string>(call.parameters[0].value), "select @P1, @P2");

    // The engine's own RETURNVALUE, and an untouched OUTPUT parameter echoed as it came.
    Response doubled =
        client.request(kRpc, rpc(0, u"sp_double",
                                 {int_parameter(u"@value", 21), int_parameter(u"@result", 0, true),
                                  int_parameter(u"@other", 7, true)},
                                 v72));
    EXPECT_EQ(token_types(doubled),
              (std::vector<std::uint8_t>{kReturnStatus, kReturnValue, kReturnValue, kDoneProc}));
    auto values = doubled.of(kReturnValue);
    EXPECT_EQ(values[0].name, "@result");
    EXPECT_EQ(values[0].ordinal, 1);
    EXPECT_EQ(values[0].values[0], "42");
    EXPECT_EQ(values[1].name, "@other");
    EXPECT_EQ(values[1].ordinal, 2);
    EXPECT_EQ(values[1].values[0], "7");

    // Passed by position, the engine's value goes to the first OUTPUT parameter.
    Response positional = client.request(
        kRpc,
        rpc(0, u"sp_double",
            {int_parameter(u"", 21), int_parameter(u"", 0, true), int_parameter(u"", 7, true)},
            v72));
    auto by_position = positional.of(kReturnValue);
    ASSERT_EQ(by_position.size(), 2u);
    EXPECT_EQ(by_position[0].ordinal, 1);
    EXPECT_EQ(by_position[0].values[0], "42");
    EXPECT_EQ(by_position[1].ordinal, 2);
    EXPECT_EQ(by_position[1].values[0], "7");
  }
}

TEST_F(StandinServerRequests, SeveralCallsInOneRequest) {
  Client client(port());
  client.login();
  Bytes request =
      rpc(0, u"sp_double", {int_parameter(u"@value", 1), int_parameter(u"@result", 0, true)});
  put_u8(request, 0xFF);  // batch separator
  Bytes second = rpc(0, u"sp_double",
                     {int_parameter(u"@value", 5), int_parameter(u"@result", 0, true)}, false);
  request.insert(request.end(), second.begin(), second.end());
  Response response = client.request(kRpc, request);
  auto procs = response.of(kDoneProc);
  ASSERT_EQ(procs.size(), 2u);
  EXPECT_EQ(procs[0].status, kDoneMore);
  EXPECT_EQ(procs[1].status, 0);
  EXPECT_EQ(response.of(kReturnValue)[1].values[0], "10");
}

TEST_F(StandinServerRequests, FlushSendsProgressBeforeTheStatementEnds) {
  Client client(port());
  client.login();
  client.send(packetize(kSqlBatch, build_sql_batch(u"PROGRESS")));
  ASSERT_TRUE(engine_.wait_until_waiting());
  // The engine is still at work; what it flushed is already here, in a packet that does not
  // end the message.
  auto first = client.read_packet();
  engine_.release();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->status, 0x00);
  auto early = parse_tokens(first->payload, kTds74);
  ASSERT_EQ(early.size(), 1u);
  EXPECT_EQ(early[0].type, kInfo);
  EXPECT_EQ(early[0].text, "working");
  auto rest = client.read_packets();
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(parse_tokens(rest->back().payload, kTds74).back().type, kDone);
}

TEST_F(StandinServerRequests, APercentageComesWithADoneOfItsOwn) {
  Client client(port());
  client.login();
  client.send(packetize(kSqlBatch, build_sql_batch(u"PERCENT")));
  ASSERT_TRUE(engine_.wait_until_waiting());
  auto first = client.read_packet();
  engine_.release();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->status, 0x00);
  auto early = parse_tokens(first->payload, kTds74);
  ASSERT_EQ(early.size(), 2u);
  EXPECT_EQ(early[0].type, kInfo);
  EXPECT_EQ(early[0].number, 3211);
  EXPECT_EQ(early[1].type, kDone);
  EXPECT_EQ(early[1].status, kDoneMore);
  auto rest = client.read_packets();
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(parse_tokens(rest->back().payload, kTds74).back().type, kDone);
}

TEST_F(StandinServerRequests, AttentionCancelsAndIsAcknowledged) {
  Client client(port());
  client.login();
  client.send(packetize(kSqlBatch, build_sql_batch(u"WAIT")));
  ASSERT_TRUE(engine_.wait_until_waiting());
  client.send(packetize(kAttention, {}));
  engine_.release();
  Response cancelled = client.read_response();
  EXPECT_EQ(cancelled.tokens.back().type, kDone);
  EXPECT_EQ(cancelled.final_status() & kDoneAttention, kDoneAttention);
  EXPECT_EQ(cancelled.of(kRow).size(), 0u) << "nothing after the cancel";

  // An attention that comes after the answer is still acknowledged; then all is as before.
  Response idle = client.request(kAttention, {});
  EXPECT_EQ(token_types(idle), std::vector<std::uint8_t>{kDone});
  EXPECT_EQ(idle.final_status(), kDoneAttention);
  EXPECT_EQ(client.batch(u"SELECT 1").of(kRow).size(), 1u);
}

TEST_F(StandinServerRequests, EngineDropsAndFailuresStayWithTheirConnection) {
  Client bystander(port());
  bystander.login();

  Client dropped(port());
  dropped.login();
  dropped.send(packetize(kSqlBatch, build_sql_batch(u"DROP")));
  EXPECT_TRUE(dropped.closed_by_server());

  Client troubled(port());
  troubled.login();
  Response error = troubled.batch(u"THROW");
  ASSERT_NE(error.first(kError), nullptr);
  EXPECT_EQ(error.first(kError)->text, "engine trouble");
  EXPECT_EQ(troubled.batch(u"SELECT 1").of(kRow).size(), 1u);

  EXPECT_EQ(bystander.batch(u"SELECT 1").of(kRow).size(), 1u);
}

TEST_F(StandinServerRequests, ResetConnectionIsAcknowledgedFirst) {
  Client client(port());
  client.login();
  Response response = client.request(kSqlBatch, build_sql_batch(u"SELECT 1"), 0x08);
  ASSERT_FALSE(response.tokens.empty());
  EXPECT_EQ(response.tokens[0].type, kEnvChange);
  EXPECT_EQ(response.tokens[0].env_type, 18);
  EXPECT_EQ(response.of(kRow).size(), 1u);
}

TEST_F(StandinServerRequests, TransactionManagerRequestsRunAsStatements) {
  Client client(port());
  client.login();
  auto tm = [](std::uint16_t type, const Bytes& body) {
    Bytes out = all_headers();
    put_u16le(out, type);
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };

  Response begin = client.request(kTransactionManager, tm(5, {2, 0}));  // READ COMMITTED
  ASSERT_EQ(token_types(begin), (std::vector<std::uint8_t>{kEnvChange, kDone}));
  EXPECT_EQ(begin.tokens[0].env_type, 8);
  EXPECT_EQ(begin.tokens[0].new_value.size(), 8u);
  EXPECT_EQ(engine_.batches().back(),
            "SET TRANSACTION ISOLATION LEVEL READ COMMITTED;\nBEGIN TRANSACTION");

  Response commit = client.request(kTransactionManager, tm(7, {0, 0}));
  ASSERT_EQ(token_types(commit), (std::vector<std::uint8_t>{kEnvChange, kDone}));
  EXPECT_EQ(commit.tokens[0].env_type, 9);
  EXPECT_EQ(commit.tokens[0].old_value, begin.tokens[0].new_value);
  EXPECT_EQ(engine_.batches().back(), "COMMIT TRANSACTION");

  Response dtc = client.request(kTransactionManager, tm(0, {0, 0}));
  ASSERT_NE(dtc.first(kError), nullptr);
  EXPECT_EQ(dtc.first(kError)->number, 8501);
  EXPECT_EQ(dtc.final_status(), kDoneError);
}

}  // namespace
}  // namespace tdstest
