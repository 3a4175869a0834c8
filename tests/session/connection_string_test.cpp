#include "runtime/odbc/connection_string.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    // An empty login is Windows authentication, without UID and PWD (see below).
    const std::string login = value.empty() ? "sa" : value;
    const auto strings = connection_strings(freetds_request("db1", login, value));
    ASSERT_FALSE(strings.empty()) << value;
    ASSERT_LE(strings.size(), 2u) << value;
    const bool legacy_possible = value.find("};") == std::string::npos;
    if (legacy_possible) {
      const auto legacy = parse(strings.front(), BraceStyle::freetds_legacy);
      EXPECT_EQ(legacy.at("PWD"), value);
      EXPECT_EQ(legacy.at("UID"), login);
      EXPECT_EQ(legacy.at("TDS_Version"), "7.4") << value;
    }
    const auto standard = parse(strings.back(), BraceStyle::doubled);
    EXPECT_EQ(standard.at("PWD"), value);
    EXPECT_EQ(standard.at("UID"), login);
    EXPECT_EQ(standard.at("ClientCharset"), "UTF-8") << value;
  }
}

// As sqlcmd without -U: no UID or PWD reaches the driver, whatever the password field holds,
// and the data source made for FreeTDS asks for the same.
TEST(SessionConnectionString, AnEmptyLoginAsksForWindowsAuthentication) {
  const auto microsoft = connection_strings(
      {"ODBC Driver 17 for SQL Server", "7.4", "db1\\SQLEXPRESS", "master", "", "typed"});
  ASSERT_EQ(microsoft.size(), 1u);
  EXPECT_EQ(microsoft[0],
            "DRIVER={ODBC Driver 17 for SQL Server};SERVER={db1\\SQLEXPRESS};DATABASE={master};"
            "Trusted_Connection=yes;");

  const ConnectionRequest freetds = freetds_request("db1", "", "typed");
  const auto strings = connection_strings(freetds);
  ASSERT_EQ(strings.size(), 1u);
  const auto attributes = parse(strings[0], BraceStyle::freetds_legacy);
  EXPECT_EQ(attributes.at("Trusted_Connection"), "yes");
  EXPECT_EQ(attributes.count("UID") + attributes.count("PWD"), 0u) << strings[0];
  const auto listed = rt::odbc::connection_attributes(freetds);
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [](const rt::odbc::Attribute& a) {
    return a.key == "Trusted_Connection" && a.value == "yes";
  }));

  // A DOMAIN\\name login with its password stays as it is: FreeTDS takes it over NTLM.
  const auto ntlm = parse(connection_strings(freetds_request("db1", "POS\\admin", "pw")).at(0),
                          BraceStyle::freetds_legacy);
  EXPECT_EQ(ntlm.at("UID"), "POS\\admin");
  EXPECT_EQ(ntlm.count("Trusted_Connection"), 0u);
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

// The operator's encryption choice in each driver's own words, after DATABASE.
TEST(SessionConnectionString, EncryptionSettingsInEachDriversWords) {
  using rt::odbc::EncryptionSettings;
  using rt::odbc::EncryptMode;
  struct Case {
    std::string driver;
    std::string server;
    EncryptionSettings settings;
    std::string expected;  // the attributes after DATABASE, before UID
  };
  const Case cases[] = {
      // Nothing asked: only a local server's certificate is trusted, by Microsoft's drivers.
      {"ODBC Driver 18 for SQL Server", "db1", {}, ""},
      {"ODBC Driver 18 for SQL Server", "(local)", {}, "TrustServerCertificate=yes;"},
      {"FreeTDS", "db1", {}, "TDS_Version=7.4;ClientCharset=UTF-8;"},
      {"ODBC Driver 18 for SQL Server", "db1", {EncryptMode::strict}, "Encrypt=Strict;"},
      {"ODBC Driver 18 for SQL Server", "db1", {EncryptMode::mandatory}, "Encrypt=Mandatory;"},
      {"odbc driver 19 for sql server", "db1", {EncryptMode::optional}, "Encrypt=Optional;"},
      // Driver 17 and the older ones know yes and no only, and no HostnameInCertificate.
      {"ODBC Driver 17 for SQL Server",
       "db1",
       {EncryptMode::strict, std::nullopt, "sql.shop.example"},
       "Encrypt=yes;"},
      {"SQL Server Native Client 11.0", "db1", {EncryptMode::optional}, "Encrypt=no;"},
      {"SQL Server", "(local)", {EncryptMode::mandatory}, "Encrypt=yes;"},
      // An explicit answer wins over the local rule, both ways.
      {"ODBC Driver 18 for SQL Server",
       "(local)",
       {EncryptMode::mandatory, false},
       "Encrypt=Mandatory;TrustServerCertificate=no;"},
      {"ODBC Driver 17 for SQL Server",
       "db1",
       {EncryptMode::driver_default, true},
       "TrustServerCertificate=yes;"},
      {"SQL Server", "db1", {EncryptMode::driver_default, true}, ""},
      {"ODBC Driver 18 for SQL Server",
       "db1",
       {EncryptMode::mandatory, std::nullopt, "sql;x.example"},
       "Encrypt=Mandatory;HostnameInCertificate={sql;x.example};"},
      // FreeTDS: its own Encryption setting; 1.3 has no TDS 8, so strict is require.
      {"FreeTDS",
       "db1",
       {EncryptMode::optional},
       "TDS_Version=7.4;ClientCharset=UTF-8;Encryption=off;"},
      {"FreeTDS",
       "db1",
       {EncryptMode::mandatory, false, "x"},
       "TDS_Version=7.4;ClientCharset=UTF-8;Encryption=require;"},
      {"FreeTDS",
       "db1",
       {EncryptMode::strict},
       "TDS_Version=7.4;ClientCharset=UTF-8;Encryption=require;"},
  };
  for (const Case& c : cases) {
    ConnectionRequest request{c.driver, "7.4", c.server, "master", "sa", "pw"};
    request.encryption = c.settings;
    const auto strings = connection_strings(request);
    ASSERT_EQ(strings.size(), 1u);
    const std::size_t after_database = strings[0].find("DATABASE={master};") + 18;
    const std::size_t login = strings[0].find("UID=");
    EXPECT_EQ(strings[0].substr(after_database, login - after_database), c.expected)
        << c.driver << " " << c.server << ": " << strings[0];
  }
}

TEST(SessionConnectionString, EncryptModeWords) {
  using rt::odbc::EncryptMode;
  using rt::odbc::parse_encrypt_mode;
  EXPECT_EQ(parse_encrypt_mode("Strict"), EncryptMode::strict);
  EXPECT_EQ(parse_encrypt_mode(" mandatory "), EncryptMode::mandatory);
  EXPECT_EQ(parse_encrypt_mode("yes"), EncryptMode::mandatory);
  EXPECT_EQ(parse_encrypt_mode("OPTIONAL"), EncryptMode::optional);
  EXPECT_EQ(parse_encrypt_mode("no"), EncryptMode::optional);
  for (const char* bad : {"", "true", "require", "strictly"})
    EXPECT_EQ(parse_encrypt_mode(bad), std::nullopt) << bad;
}
