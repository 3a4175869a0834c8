#include "runtime/odbc/diagnostics.h"

#include <gtest/gtest.h>

namespace {

using rt::odbc::compose_error_text;
using rt::odbc::DiagRecord;

TEST(SessionDiagnostics, StripsDriverPrefixesOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"[FreeTDS][SQL Server]Login failed for user 'x'.", "Login failed for user 'x'."},
      {"[unixODBC][FreeTDS][SQL Server]Invalid object name 't'.", "Invalid object name 't'."},
      {"[Microsoft][ODBC SQL Server Driver][SQL Server]Cannot open database [x].",
       "Cannot open database [x]."},
      {"Plain text [kept] here", "Plain text [kept] here"},
      {"[unclosed prefix", "[unclosed prefix"},
      {"", ""},
  };
  for (const auto& [raw, expected] : cases) {
    EXPECT_EQ(rt::odbc::strip_driver_prefixes(raw), expected) << raw;
  }
}

TEST(SessionDiagnostics, ErrorTextKeepsErrorsInOrderAndDropsInformation) {
  const std::vector<DiagRecord> records = {
      {"01000", 5701, "[FreeTDS][SQL Server]Changed database context to 'master'."},
      {"42000", 3201, "[FreeTDS][SQL Server]Cannot open backup device 'c:\\qm.tmp'."},
      {"01000", 3211, "[FreeTDS][SQL Server]10 percent processed."},
      {"42000", 3013, "[FreeTDS][SQL Server]RESTORE DATABASE is terminating abnormally."},
      {"42000", 3013, "[FreeTDS][SQL Server]RESTORE DATABASE is terminating abnormally."},
  };
  EXPECT_EQ(compose_error_text(records, "", false),
            "Cannot open backup device 'c:\\qm.tmp'. RESTORE DATABASE is terminating abnormally.");
}

TEST(SessionDiagnostics, FallsBackToAllMessagesAndMarksALostConnection) {
  const std::vector<DiagRecord> info_only = {{"01000", 0, "[FreeTDS][SQL Server]Just a note"}};
  EXPECT_EQ(compose_error_text(info_only, "", false), "Just a note");
  EXPECT_EQ(compose_error_text({}, "", false), "");
  EXPECT_EQ(compose_error_text({}, "", true), rt::odbc::kConnectionLostText);
  EXPECT_EQ(compose_error_text(
                {{"08S01", 20004, "[FreeTDS][SQL Server]Read from the server failed"}}, "", true),
            std::string("Read from the server failed ") + rt::odbc::kConnectionLostText);
}

TEST(SessionDiagnostics, PasswordNeverSurvives) {
  const std::string password = "p;}= 'w0rd";
  const std::vector<DiagRecord> records = {
      {"08001", 0, "[FreeTDS][SQL Server]Bad string DRIVER={FreeTDS};PWD={p;}= 'w0rd};UID={sa}"},
      {"08001", 0, "[FreeTDS][SQL Server]Bad string PWD={p;}}= 'w0rd}"},
      {"28000", 18456, "[FreeTDS][SQL Server]Password p;}= 'w0rd rejected"},
      {"HY000", 0, "pwd=other;rest"},
  };
  const std::string text = compose_error_text(records, password, false);
  EXPECT_EQ(text.find("w0rd"), std::string::npos) << text;
  EXPECT_EQ(text.find("other"), std::string::npos) << text;
  EXPECT_NE(text.find("Password *** rejected"), std::string::npos) << text;
  EXPECT_NE(text.find("Bad string DRIVER={FreeTDS};PWD=***"), std::string::npos) << text;
}

TEST(SessionDiagnostics, ShortPasswordDoesNotBlotOutOrdinaryWords) {
  EXPECT_EQ(rt::odbc::scrub_secret("Login failed for user 'sa'.", "a"),
            "Login failed for user 'sa'.");
  EXPECT_EQ(rt::odbc::scrub_secret("UID=sa;PWD=a;X=1", "a"), "UID=sa;PWD=***;X=1");
}

TEST(SessionDiagnostics, ClassifiesSqlStates) {
  EXPECT_FALSE(rt::odbc::is_error_record({"01000", 0, ""}));
  EXPECT_FALSE(rt::odbc::is_error_record({"01004", 0, ""}));
  EXPECT_TRUE(rt::odbc::is_error_record({"42S02", 208, ""}));
  EXPECT_TRUE(rt::odbc::reports_connection_failure({"08S01", 0, ""}));
  EXPECT_FALSE(rt::odbc::reports_connection_failure({"28000", 18456, ""}));
  EXPECT_TRUE(rt::odbc::reports_login_refused({"28000", 18456, ""}));
  EXPECT_TRUE(rt::odbc::reports_login_refused({"42000", 18456, ""}));
}

}  // namespace

namespace {

TEST(SessionDiagnostics, TellsARefusedCertificateFromOtherConnectFailures) {
  const std::pair<DiagRecord, bool> cases[] = {
      {{"08001", -2146893019,
        "[Microsoft][ODBC Driver 18 for SQL Server]SSL Provider: The certificate chain was issued "
        "by an authority that is not trusted.\r\n"},
       true},
      {{"08001", -2146893022,
        "[Microsoft][ODBC Driver 18 for SQL Server]SSL Provider: The target principal name is "
        "incorrect.\r\n"},
       true},
      {{"08001", 0x1416F086,
        "[Microsoft][ODBC Driver 18 for SQL Server]SSL Provider: [error:0A000086:SSL "
        "routines::certificate verify failed:self-signed certificate]"},
       true},
      {{"08001", 0,
        "[Microsoft][ODBC Driver 18 for SQL Server]Client unable to establish connection"},
       false},
      {{"28000", 18456,
        "[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]Login failed for "
        "user 'sa'."},
       false},
      {{"08001", 53,
        "[Microsoft][ODBC Driver 17 for SQL Server]Named Pipes Provider: Could not "
        "open a connection to SQL Server [53]."},
       false},
  };
  for (const auto& [record, expected] : cases) {
    EXPECT_EQ(rt::odbc::reports_untrusted_certificate(record), expected) << record.message;
  }
}

}  // namespace
