#include "runtime/odbc/connection_string.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using rt::odbc::BraceStyle;
using rt::odbc::connection_strings;
using rt::odbc::ConnectionRequest;

// How the two families of drivers read a connection string back into attributes.
std::map<std::string, std::string> parse(const std::string& text, BraceStyle style) {
  std::map<std::string, std::string> attributes;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t equals = text.find('=', pos);
    if (equals == std::string::npos) break;
    const std::string key = text.substr(pos, equals - pos);
    std::size_t next = equals + 1;
    std::string value;
    if (next < text.size() && text[next] == '{') {
      ++next;
      if (style == BraceStyle::doubled) {
        while (next < text.size()) {
          if (text[next] == '}') {
            if (next + 1 < text.size() && text[next + 1] == '}') {
              value += '}';
              next += 2;
              continue;
            }
            break;
          }
          value += text[next++];
        }
      } else {
        std::size_t end = next;
        while ((end = text.find('}', end)) != std::string::npos) {
          if (end + 1 == text.size() || text[end + 1] == ';') break;
          ++end;
        }
        if (end == std::string::npos) end = text.size();
        value = text.substr(next, end - next);
        next = end;
      }
      ++next;  // past the closing brace
    } else {
      const std::size_t end = std::min(text.find(';', next), text.size());
      value = text.substr(next, end - next);
      next = end;
    }
    attributes[key] = value;
    pos = next + 1;  // past the ';'
  }
  return attributes;
}

ConnectionRequest freetds_request(std::string server, std::string login, std::string password) {
  return {"FreeTDS", "7.4", std::move(server), "master", std::move(login), std::move(password)};
}

TEST(SessionConnectionString, FreeTdsStringForAPlainServer) {
  const auto strings = connection_strings(freetds_request("db1,1433", "sa", "secret"));
  ASSERT_EQ(strings.size(), 1u);
  EXPECT_EQ(strings[0],
            "DRIVER={FreeTDS};SERVER={db1};PORT={1433};DATABASE={master};TDS_Version=7.4;"
            "ClientCharset=UTF-8;UID={sa};PWD={secret};");
}

TEST(SessionConnectionString, ServerFormsForFreeTds) {
  struct Case {
    std::string server, host, port;
  };
  const Case cases[] = {
      {"db1", "db1", "1433"},  // a default instance: SQL Server's own port
      {"10.0.0.5,1500", "10.0.0.5", "1500"},
      {"db1\\SQLEXPRESS", "db1\\SQLEXPRESS", ""},
      {"db1\\SQLEXPRESS,1500", "db1", "1500"},  // an explicit port wins over the instance
      {"(local)", "127.0.0.1", "1433"},
      {"(LOCAL)\\SQLEXPRESS", "127.0.0.1\\SQLEXPRESS", ""},
      {".", "127.0.0.1", "1433"},
      {".,1500", "127.0.0.1", "1500"},
      {" db1 ", " db1 ", "1433"},  // as typed: blanks stay
      {"db1, 1500", "db1", " 1500"},
      {"", "", "1433"},
  };
  for (const Case& c : cases) {
    const auto address = rt::odbc::split_server_for_freetds(c.server);
    EXPECT_EQ(address.host, c.host) << c.server;
    EXPECT_EQ(address.port, c.port) << c.server;

    const auto strings = connection_strings(freetds_request(c.server, "sa", "pw"));
    ASSERT_EQ(strings.size(), 1u);
    const auto attributes = parse(strings[0], BraceStyle::freetds_legacy);
    EXPECT_EQ(attributes.at("SERVER"), c.host) << c.server;
    EXPECT_EQ(attributes.count("PORT") ? attributes.at("PORT") : "", c.port) << c.server;
  }
}

// Whatever a value holds, the driver reads it back unchanged: the first string as FreeTDS
// 1.3 reads it (when it can be written that way at all), the last as the ODBC rule does.
TEST(SessionConnectionString, AnyPasswordAndLoginReachFreeTdsUnchanged) {
  const std::string values[] = {
      "plain",     "p;}= 'w", ";}= '", "a}b",      "a}}b",       "x};y",     "}",
      " lead",     "trail ",  "{open", "\"quoted", "semi;colon", "单店密码", "",
      "ends in }", "a=b",     "}}}",   "p;w}",     "'}'",
  };
  for (const std::string& value : values) {
    const auto strings = connection_strings(freetds_request("db1", value, value));
    ASSERT_FALSE(strings.empty()) << value;
    ASSERT_LE(strings.size(), 2u) << value;
    const bool legacy_possible = value.find("};") == std::string::npos;
    if (legacy_possible) {
      const auto legacy = parse(strings.front(), BraceStyle::freetds_legacy);
      EXPECT_EQ(legacy.at("PWD"), value);
      EXPECT_EQ(legacy.at("UID"), value);
      EXPECT_EQ(legacy.at("TDS_Version"), "7.4") << value;
    }
    const auto standard = parse(strings.back(), BraceStyle::doubled);
    EXPECT_EQ(standard.at("PWD"), value);
    EXPECT_EQ(standard.at("UID"), value);
    EXPECT_EQ(standard.at("ClientCharset"), "UTF-8") << value;
  }
}

TEST(SessionConnectionString, SecondFormOnlyWhenDriverVersionsDisagree) {
  EXPECT_EQ(connection_strings(freetds_request("db1", "sa", "a;b= 'c")).size(), 1u);
  EXPECT_EQ(connection_strings(freetds_request("db1", "sa", "a}b")).size(), 1u);  // bare
  const auto both = connection_strings(freetds_request("db1", "sa", "p;}= 'w"));
  ASSERT_EQ(both.size(), 2u);
  EXPECT_NE(both[0].find("PWD={p;}= 'w};"), std::string::npos) << both[0];
  EXPECT_NE(both[1].find("PWD={p;}}= 'w};"), std::string::npos) << both[1];
}

TEST(SessionConnectionString, OtherDriversGetTheServerAsTypedAndDoubledBraces) {
  const auto strings = connection_strings(
      {"ODBC Driver 18 for SQL Server", "7.4", "db1\\SQLEXPRESS,1500", "master", "sa", "p}w"});
  ASSERT_EQ(strings.size(), 1u);
  EXPECT_EQ(strings[0],
            "DRIVER={ODBC Driver 18 for SQL Server};SERVER={db1\\SQLEXPRESS,1500};"
            "DATABASE={master};UID={sa};PWD={p}}w};");
}

TEST(SessionConnectionString, UnusableTdsVersionFallsBackToTheDefault) {
  ConnectionRequest request = freetds_request("db1", "sa", "pw");
  request.tds_version = "7.4;UID=intruder";
  const auto attributes = parse(connection_strings(request).at(0), BraceStyle::freetds_legacy);
  EXPECT_EQ(attributes.at("TDS_Version"), "7.4");
  EXPECT_EQ(attributes.at("UID"), "sa");

  request.tds_version = "auto";
  EXPECT_EQ(parse(connection_strings(request).at(0), BraceStyle::freetds_legacy).at("TDS_Version"),
            "auto");
}

TEST(SessionConnectionString, RecognisesFreeTdsByNameOrLibrary) {
  EXPECT_TRUE(rt::odbc::is_freetds_driver("FreeTDS"));
  EXPECT_TRUE(rt::odbc::is_freetds_driver("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so"));
  EXPECT_FALSE(rt::odbc::is_freetds_driver("SQL Server"));
  EXPECT_FALSE(rt::odbc::is_freetds_driver("ODBC Driver 18 for SQL Server"));
}

}  // namespace
