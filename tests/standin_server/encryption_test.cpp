// TLS as real clients meet it: FreeTDS (tsql, and ODBC through FreeTDS) against the program,
// with its self-signed certificate or one it is given, offered or forced.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/client_tools.h"
#include "tests/support/standin_process.h"

namespace tdstest {
namespace {

const char* const kQuery = "select @@servername\ngo\nexit\n";

// A certificate and key made with the openssl tool, as an administrator would make them.
struct CertificateFiles {
  std::filesystem::path certificate;
  std::filesystem::path key;
};

class StandinEncryption : public ::testing::Test {
 protected:
  StandinEncryption() {
    dir_ = std::filesystem::temp_directory_path() /
           ("standin-tls-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  ~StandinEncryption() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // For `host`: its name in the subject and the alternative names.
  CertificateFiles make_certificate(
      const std::string& name, const std::string& host = "localhost",
      const std::string& alternatives = "DNS:localhost,IP:127.0.0.1") {
    CertificateFiles files{dir_ / (name + ".crt"), dir_ / (name + ".key")};
    CommandResult made = run_command(
        "timeout 30 openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 "
        "-subj /CN=" +
        host + " -addext subjectAltName=" + alternatives + " -keyout '" + files.key.string() +
        "' -out '" + files.certificate.string() + "'");
    EXPECT_EQ(made.exit_code, 0) << made.output;
    return files;
  }

  std::filesystem::path dir_;
};

bool connected(const CommandResult& result) {
  return result.exit_code == 0 && result.output.find("(1 row affected)") != std::string::npos;
}

TEST_F(StandinEncryption, FreeTdsRequiringEncryptionConnectsAndQueries) {
  testsupport::StandinProcess standin;
  // Every TDS version FreeTDS speaks goes through the same handshake.
  for (const char* version : {"7.1", "7.4"}) {
    CommandResult tsql = run_tsql(standin.port(), "sa", standin.sa_password(), kQuery, version,
                                  {"encryption = require"});
    EXPECT_TRUE(connected(tsql)) << version << ": " << tsql.output;
  }
  OdbcConnection odbc(standin.port(), "sa", standin.sa_password(), "7.4", "Encryption=require;");
  ASSERT_TRUE(odbc.connected()) << odbc.diagnostics();
  auto rows = odbc.query("select name from master.dbo.sysdatabases where dbid <= 4 order by dbid");
  ASSERT_TRUE(rows.has_value()) << odbc.diagnostics();
  EXPECT_EQ(rows->size(), 4u);
}

// A server with forced encryption: a client that will not encrypt is turned away, the others
// get everything encrypted.
TEST_F(StandinEncryption, ForcedEncryptionTurnsAwayClientsThatWillNotEncrypt) {
  testsupport::StandinProcess standin("Sa-Passw0rd!", {}, {"--force-encryption"});
  struct Case {
    const char* setting;
    bool connects;
  };
  const Case cases[] = {
      {"encryption = off", false},
      {"encryption = request", true},
      {"encryption = require", true},
  };
  for (const Case& c : cases) {
    CommandResult tsql =
        run_tsql(standin.port(), "sa", standin.sa_password(), kQuery, "", {c.setting});
    EXPECT_EQ(connected(tsql), c.connects) << c.setting << ": " << tsql.output;
  }
  OdbcConnection odbc(standin.port(), "sa", standin.sa_password(), "7.4", "Encryption=off;");
  EXPECT_FALSE(odbc.connected());
}

// A client that checks the certificate against its own trusted authorities (FreeTDS `ca file`)
// and the server's name in it (`check certificate hostname`, on by default): the server's own
// certificate passes, another authority's, or the self-signed one made at start, does not.
TEST_F(StandinEncryption, ClientsThatCheckTheCertificateTrustOnlyTheirAuthority) {
  CertificateFiles server = make_certificate("server");
  CertificateFiles other = make_certificate("other");
  CertificateFiles elsewhere = make_certificate("elsewhere", "till9", "DNS:till9");
  testsupport::StandinProcess configured(
      "Sa-Passw0rd!", {},
      {"--certificate", server.certificate.string(), "--key", server.key.string()});
  testsupport::StandinProcess for_elsewhere(
      "Sa-Passw0rd!", {},
      {"--certificate", elsewhere.certificate.string(), "--key", elsewhere.key.string()});
  testsupport::StandinProcess self_signed;
  struct Case {
    const testsupport::StandinProcess& standin;
    const std::filesystem::path& authority;
    const char* hostname_check;
    bool connects;
  };
  const Case cases[] = {
      {configured, server.certificate, "yes", true},
      {configured, other.certificate, "yes", false},
      {self_signed, other.certificate, "yes", false},
      {for_elsewhere, elsewhere.certificate, "yes", false},  // trusted, but for another name
      {for_elsewhere, elsewhere.certificate, "no", true},
  };
  for (const Case& c : cases) {
    CommandResult tsql =
        run_tsql(c.standin.port(), "sa", c.standin.sa_password(), kQuery, "",
                 {"encryption = require", "ca file = " + c.authority.string(),
                  std::string("check certificate hostname = ") + c.hostname_check});
    EXPECT_EQ(connected(tsql), c.connects)
        << c.authority << ", hostname check " << c.hostname_check << ": " << tsql.output;
  }
}

// A certificate that cannot be used, or TDS 8.0, which no client here could test: the server
// does not start rather than serve without it.
TEST_F(StandinEncryption, WhatCannotBeServedStopsTheStart) {
  CertificateFiles server = make_certificate("server");
  CertificateFiles other = make_certificate("other");
  struct Case {
    std::string certificate, key;
  };
  const Case cases[] = {
      {server.certificate.string(), other.key.string()},  // a key of another certificate
      {(dir_ / "missing.crt").string(), server.key.string()},
      {server.key.string(), server.key.string()},  // not a certificate
  };
  for (const Case& c : cases) {
    EXPECT_THROW(testsupport::StandinProcess("Sa-Passw0rd!", {},
                                             {"--certificate", c.certificate, "--key", c.key}),
                 std::runtime_error)
        << c.certificate << " " << c.key;
  }
  EXPECT_THROW(testsupport::StandinProcess("Sa-Passw0rd!", {}, {"--strict-encryption"}),
               std::runtime_error);
}

}  // namespace
}  // namespace tdstest
