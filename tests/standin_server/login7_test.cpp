#include "standin/server/login7.h"

#include <gtest/gtest.h>

#include "standin/server/protocol_error.h"
#include "tests/standin_server/tds_test_client.h"

namespace tdstest {
namespace {

using standin::tds::parse_login7;
using standin::tds::ProtocolError;

TEST(StandinServerLogin7, ReadsEveryFieldAndRecoversThePassword) {
  LoginFields fields;
  fields.user = u"verava9";
  fields.password = u"wnqzpte-口令";
  fields.host = u"POS-01";
  fields.app = u"db_install_pos";
  fields.database = u"master";
  fields.packet_size = 8192;
  fields.odbc = true;

  auto login = parse_login7(build_login7(fields));
  EXPECT_EQ(login.user, "verava9");
  EXPECT_EQ(login.password, "wnqzpte-口令");
  EXPECT_EQ(login.host, "POS-01");
  EXPECT_EQ(login.app, "db_install_pos");
  EXPECT_EQ(login.database, "master");
  EXPECT_EQ(login.tds_version, kTds74);
  EXPECT_EQ(login.packet_size, 8192u);
  EXPECT_TRUE(login.odbc());
  EXPECT_FALSE(login.integrated_security());

  fields.odbc = false;
  fields.version = kTds71;  // the shorter, pre-7.2 fixed part
  login = parse_login7(build_login7(fields));
  EXPECT_FALSE(login.odbc());
  EXPECT_EQ(login.password, "wnqzpte-口令");
}

TEST(StandinServerLogin7, PasswordObfuscationMatchesTheProtocol) {
  // "a" is 61 00 in UCS-2; swapped nibbles XOR A5 give B3 A5.
  EXPECT_EQ(standin::tds::obfuscate_password_byte(0x61), 0xB3);
  EXPECT_EQ(standin::tds::obfuscate_password_byte(0x00), 0xA5);
  for (int byte = 0; byte < 256; ++byte) {
    auto b = static_cast<std::uint8_t>(byte);
    EXPECT_EQ(standin::tds::deobfuscate_password_byte(standin::tds::obfuscate_password_byte(b)), b);
  }
}

TEST(StandinServerLogin7, RejectsRecordsThatPointOutsideThemselves) {
  const Bytes good = build_login7(LoginFields{});
  auto with = [&](std::size_t at, std::uint16_t value) {
    Bytes bad = good;
    bad[at] = static_cast<std::uint8_t>(value);
    bad[at + 1] = static_cast<std::uint8_t>(value >> 8);
    return bad;
  };
  struct Case {
    const char* what;
    Bytes login;
  };
  const Case cases[] = {
      {"length beyond the message", with(0, 0x7FFF)},
      {"length shorter than the fixed part", with(0, 40)},
      {"host offset past the end", with(36, 0xFFF0)},
      {"user length past the end", with(42, 0x4000)},
      {"database length past the end", with(70, 0x0100)},
      {"truncated fixed part", Bytes(good.begin(), good.begin() + 50)},
      {"empty", Bytes{}},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(parse_login7(c.login), ProtocolError) << c.what;
  }
}

}  // namespace
}  // namespace tdstest
