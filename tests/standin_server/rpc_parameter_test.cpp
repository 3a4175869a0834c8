#include "standin/server/rpc_parameter.h"

#include <gtest/gtest.h>

#include "standin/server/rpc_request.h"
#include "tests/standin_server/tds_test_client.h"

namespace tdstest {
namespace {

using standin::Value;
using standin::tds::ByteReader;
using standin::tds::ProtocolError;
using standin::tds::TdsVersion;

const Bytes kChinese = {0x04, 0x08, 0xD0, 0x00, 0x00};  // Chinese_PRC_CI_AS
const Bytes kLatin = {0x09, 0x04, 0xD0, 0x00, 0x34};    // SQL_Latin1_General_CP1_CI_AS

Bytes parameter(std::u16string_view name, std::uint8_t status, const Bytes& type_and_value) {
  Bytes out;
  put_b_varchar(out, name);
  put_u8(out, status);
  out.insert(out.end(), type_and_value.begin(), type_and_value.end());
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes ucs2(std::u16string_view text) {
  Bytes out;
  put_ucs2(out, text);
  return out;
}

Bytes u16(std::uint16_t v) {
  Bytes out;
  put_u16le(out, v);
  return out;
}

Bytes u32(std::uint32_t v) {
  Bytes out;
  put_u32le(out, v);
  return out;
}

Bytes u64(std::uint64_t v) {
  Bytes out;
  put_u64le(out, v);
  return out;
}

standin::tds::DecodedParameter decode(const Bytes& bytes, TdsVersion version = TdsVersion::V7_4) {
  ByteReader in(bytes);
  auto decoded = standin::tds::read_rpc_parameter(in, version, 1);
  EXPECT_TRUE(in.at_end()) << "the whole parameter should be consumed";
  return decoded;
}

TEST(StandinServerRpcParameters, DecodesTheTypesClientsSend) {
  struct Case {
    const char* what;
    Bytes type_and_value;
    Value expected;
  };
  const Case cases[] = {
      {"INTN 4", {0x26, 4, 4, 0xD6, 0xFF, 0xFF, 0xFF}, std::int64_t{-42}},
      {"INTN 1 is unsigned", {0x26, 1, 1, 0xFF}, std::int64_t{255}},
      {"INTN 2", {0x26, 2, 2, 0x00, 0x80}, std::int64_t{-32768}},
      {"INTN 8", cat({{0x26, 8, 8}, u64(0x0000000100000000ull)}), std::int64_t{4294967296}},
      {"INTN NULL", {0x26, 4, 0}, Value{}},
      {"INT1", {0x30, 200}, std::int64_t{200}},
      {"INT2", {0x34, 0xFE, 0xFF}, std::int64_t{-2}},
      {"INT4", cat({{0x38}, u32(123456)}), std::int64_t{123456}},
      {"INT8", cat({{0x7F}, u64(static_cast<std::uint64_t>(-5))}), std::int64_t{-5}},
      {"BITN", {0x68, 1, 1, 1}, std::int64_t{1}},
      {"BIT", {0x32, 0}, std::int64_t{0}},
      {"NULLTYPE", {0x1F}, Value{}},
      {"NVARCHAR", cat({{0xE7}, u16(8000), kChinese, u16(4), ucs2(u"单店")}), std::string("单店")},
      {"NVARCHAR empty", cat({{0xE7}, u16(8000), kChinese, u16(0)}), std::string()},
      {"NVARCHAR NULL", cat({{0xE7}, u16(8000), kChinese, u16(0xFFFF)}), Value{}},
      {"NCHAR", cat({{0xEF}, u16(20), kChinese, u16(6), ucs2(u"abc")}), std::string("abc")},
      {"BIGVARCHAR in GBK", cat({{0xA7}, u16(8000), kChinese, u16(4), {0xB5, 0xA5, 0xB5, 0xEA}}),
       std::string("单店")},
      {"BIGCHAR in CP1252", cat({{0xAF}, u16(10), kLatin, u16(4), {'c', 'a', 'f', 0xE9}}),
       std::string("café")},
      {"BIGVARCHAR NULL", cat({{0xA7}, u16(8000), kChinese, u16(0xFFFF)}), Value{}},
      {"VARBINARY", cat({{0xA5}, u16(10), u16(2), {1, 2}}), standin::Bytes{"\x01\x02"}},
      {"VARBINARY NULL", cat({{0xA5}, u16(10), u16(0xFFFF)}), Value{}},
      {"NVARCHAR(MAX) in chunks",
       cat({{0xE7},
            u16(0xFFFF),
            kChinese,
            u64(10),
            u32(4),
            ucs2(u"ab"),
            u32(6),
            ucs2(u"cde"),
            u32(0)}),
       std::string("abcde")},
      {"NVARCHAR(MAX) of unknown length",
       cat({{0xE7}, u16(0xFFFF), kChinese, u64(0xFFFFFFFFFFFFFFFEull), u32(2), ucs2(u"z"), u32(0)}),
       std::string("z")},
      {"NVARCHAR(MAX) NULL", cat({{0xE7}, u16(0xFFFF), kChinese, u64(0xFFFFFFFFFFFFFFFFull)}),
       Value{}},
      {"NTEXT", cat({{0x63}, u32(0x7FFFFFFF), kChinese, u32(4), ucs2(u"xy")}), std::string("xy")},
      {"TEXT", cat({{0x23}, u32(0x7FFFFFFF), kChinese, u32(2), {'o', 'k'}}), std::string("ok")},
      {"TEXT NULL", cat({{0x23}, u32(0x7FFFFFFF), kChinese, u32(0xFFFFFFFF)}), Value{}},
      {"NUMERIC(10,2)", {0x6C, 17, 10, 2, 5, 0, 0x39, 0x30, 0, 0}, std::string("-123.45")},
      {"DECIMAL(5,3) below one", {0x6A, 17, 5, 3, 5, 1, 7, 0, 0, 0}, std::string("0.007")},
      {"FLTN 8", cat({{0x6D, 8, 8}, u64(0x3FF8000000000000ull)}), std::string("1.5")},
      {"MONEYN 8", cat({{0x6E, 8, 8}, u32(0), u32(25000)}), std::string("2.5000")},
  };
  for (const Case& c : cases) {
    auto decoded = decode(parameter(u"@P1", 0, c.type_and_value));
    EXPECT_FALSE(decoded.problem.has_value()) << c.what;
    EXPECT_EQ(decoded.parameter.name, "@P1") << c.what;
    EXPECT_EQ(decoded.parameter.value, c.expected) << c.what;
  }
}

TEST(StandinServerRpcParameters, KeepsOutputFlagAndRawBytesForEchoing) {
  Bytes type_and_value = {0x26, 4, 4, 7, 0, 0, 0};
  auto decoded = decode(parameter(u"@handle", 0x01, type_and_value));
  EXPECT_TRUE(decoded.parameter.output);
  EXPECT_EQ(decoded.type_info, (Bytes{0x26, 4}));
  EXPECT_EQ(decoded.raw_value, (Bytes{4, 7, 0, 0, 0}));
}

TEST(StandinServerRpcParameters, CollationsArriveOnlyFromTds71On) {
  auto decoded =
      decode(parameter(u"", 0, cat({{0xE7}, u16(100), u16(2), ucs2(u"x")})), TdsVersion::V7_0);
  EXPECT_EQ(decoded.parameter.value, Value{std::string("x")});
}

TEST(StandinServerRpcParameters, UnusableValuesAreProblemsNotCrashes) {
  struct Case {
    const char* what;
    Bytes type_and_value;
    int number;
  };
  const Case cases[] = {
      {"GUID", cat({{0x24, 16, 16}, Bytes(16, 0xAB)}), 8009},
      {"DATETIME", cat({{0x3D}, u64(0)}), 8009},
      {"INTN of three bytes", {0x26, 4, 3, 1, 2, 3}, 8016},
      {"NVARCHAR with an odd byte count", cat({{0xE7}, u16(10), kChinese, u16(3), {'a', 0, 'b'}}),
       8016},
  };
  for (const Case& c : cases) {
    auto decoded = decode(parameter(u"@P1", 0, c.type_and_value));
    ASSERT_TRUE(decoded.problem.has_value()) << c.what;
    EXPECT_EQ(decoded.problem->number, c.number) << c.what;
  }
}

TEST(StandinServerRpcParameters, StreamsThatCannotBeFollowedThrow) {
  struct Case {
    const char* what;
    Bytes bytes;
    int number;
  };
  const Case cases[] = {
      {"unknown type", parameter(u"@P1", 0, {0xF0, 1, 2}), 8009},
      {"table-valued parameter", parameter(u"@P1", 0, {0xF3, 0, 0}), 8009},
      {"encrypted", parameter(u"@P1", 0x08, {0x26, 4, 4, 1, 0, 0, 0}), 8009},
      {"value longer than the message",
       parameter(u"@P1", 0, cat({{0xE7}, u16(100), kChinese, u16(60), ucs2(u"ab")})), 8016},
      {"PLP chunk past the end",
       parameter(u"@P1", 0, cat({{0xE7}, u16(0xFFFF), kChinese, u64(8), u32(100), ucs2(u"a")})),
       8016},
      {"name past the end", {10, 'a', 0}, 4002},
  };
  for (const Case& c : cases) {
    try {
      decode(c.bytes);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const ProtocolError& error) {
      EXPECT_EQ(error.number, c.number) << c.what << ": " << error.what();
    }
  }
}

TEST(StandinServerRpcParameters, RequestsNameWellKnownProceduresAndSplitBatches) {
  Bytes request = all_headers();
  put_u16le(request, 0xFFFF);  // by id
  put_u16le(request, 10);      // sp_executesql
  put_u16le(request, 0);       // option flags
  Bytes stmt = parameter(u"", 0, cat({{0xE7}, u16(8000), kChinese, u16(2), ucs2(u"x")}));
  request.insert(request.end(), stmt.begin(), stmt.end());
  put_u8(request, 0xFF);  // next call
  put_u16le(request, 9);
  put_ucs2(request, u"sp_double");
  put_u16le(request, 0);
  Bytes value = parameter(u"@value", 0, {0x26, 4, 4, 21, 0, 0, 0});
  request.insert(request.end(), value.begin(), value.end());

  auto calls = standin::tds::parse_rpc_request(request, TdsVersion::V7_4);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].procedure, "sp_executesql");
  ASSERT_EQ(calls[0].parameters.size(), 1u);
  EXPECT_EQ(calls[1].procedure, "sp_double");
  ASSERT_EQ(calls[1].parameters.size(), 1u);
  EXPECT_EQ(calls[1].parameters[0].parameter.value, Value{std::int64_t{21}});
}

}  // namespace
}  // namespace tdstest
