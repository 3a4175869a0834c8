#include "runtime/odbc/diagnostics.h"

#include <gtest/gtest.h>

#include "runtime/odbc/statement_passwords.h"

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

// A driver repeating its connection string: every password attribute is hidden, whatever
// it holds and however it is braced; nothing around it changes.
TEST(SessionDiagnostics, PasswordAttributesOfAConnectionStringAreHidden) {
  const std::pair<std::string, std::string> cases[] = {
      {"Bad string DRIVER={FreeTDS};PWD={p;}= 'w0rd};UID={sa}",
       "Bad string DRIVER={FreeTDS};PWD=***;UID={sa}"},
      {"Bad string PWD={p;}}= 'w0rd}", "Bad string PWD=***"},
      {"PWD={x}};y};UID=sa", "PWD=***;UID=sa"},  // "x};y" as the ODBC rule writes it
      {"pwd=other;rest", "pwd=***;rest"},
      {"UID=sa;Password=a;X=1", "UID=sa;Password=***;X=1"},
      {"Login failed for user 'sa'.", "Login failed for user 'sa'."},
      {"Unable to connect: Adaptive Server is unavailable or does not exist",
       "Unable to connect: Adaptive Server is unavailable or does not exist"},
  };
  for (const auto& [message, shown] : cases) {
    EXPECT_EQ(rt::odbc::hide_passwords(message), shown) << message;
    EXPECT_EQ(compose_error_text({{"08001", 0, "[FreeTDS][SQL Server]" + message}}, "", false),
              shown);
  }
}

// A server quoting the statement that set a password: the password is hidden where it is
// quoted, and only there. Passwords that are words of the message, one character long or
// pieces of the server's text leave everything else as it was.
TEST(SessionDiagnostics, PasswordsQuotedFromTheirStatementAreHiddenAndNothingElse) {
  struct Case {
    const char* statement;
    const char* message;
    const char* shown;
  };
  const Case cases[] = {
      {"dbo.sp_addlogin 'verava9','wnqzpte'", "Incorrect syntax near 'wnqzpte'.",
       "Incorrect syntax near '***'."},
      {"dbo.sp_addlogin 'verava9','wnqzpte'",
       "Unclosed quotation mark after the character string 'wnqzpte'.",
       "Unclosed quotation mark after the character string '***'."},
      {"dbo.sp_addlogin 'verava9','wnqzpte'", "The server principal 'verava9' already exists.",
       "The server principal 'verava9' already exists."},
      // Words of the message.
      {"dbo.sp_addlogin 'shop','exists'", "The server principal 'shop' already exists.",
       "The server principal 'shop' already exists."},
      {"dbo.sp_addlogin 'shop','server'", "The server principal 'shop' already exists.",
       "The server principal 'shop' already exists."},
      // One character.
      {"dbo.sp_addlogin 'shop','a'", "The server principal 'shop' already exists.",
       "The server principal 'shop' already exists."},
      {"dbo.sp_addlogin 'shop','a'", "Incorrect syntax near 'a'.", "Incorrect syntax near '***'."},
      // Pieces of the server's text, of the login's name, or the name itself.
      {"dbo.sp_addlogin 'verava9','erava'", "The server principal 'verava9' already exists.",
       "The server principal 'verava9' already exists."},
      {"dbo.sp_addlogin 'verava9','ver'", "The server principal 'verava9' already exists.",
       "The server principal 'verava9' already exists."},
      {"dbo.sp_addlogin 'verava9','verava9'", "The server principal 'verava9' already exists.",
       "The server principal 'verava9' already exists."},
      // As written (quotes doubled) and as the value it stands for.
      {"dbo.sp_addlogin 'x','it''s'", "Incorrect syntax near 'it''s'.",
       "Incorrect syntax near '***'."},
      {"dbo.sp_addlogin 'x','it''s'",
       "Conversion failed when converting the varchar value 'it's' to data type int.",
       "Conversion failed when converting the varchar value '***' to data type int."},
      // Other ways of setting a password.
      {"exec sp_addlogin @loginame = N'x', @passwd = N'pw1'", "near 'pw1'", "near '***'"},
      {"sp_password 'old1', 'new1', 'x'", "'old1' and 'new1'", "'***' and '***'"},
      {"ALTER LOGIN x WITH PASSWORD = N'p3' OLD_PASSWORD = 'p4'", "\"p3\" or \"p4\"",
       "\"***\" or \"***\""},
      // A statement that sets no password changes nothing.
      {"CREATE DATABASE verava9", "Database 'verava9' already exists.",
       "Database 'verava9' already exists."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rt::odbc::hide_passwords(c.message, c.statement), c.shown)
        << c.statement << " / " << c.message;
  }
  EXPECT_EQ(compose_error_text({{"42000", 102, "[FreeTDS][SQL Server]Incorrect syntax near 'a'."}},
                               "dbo.sp_addlogin 'shop','a'", false),
            "Incorrect syntax near '***'.");
}

TEST(SessionDiagnostics, FindsThePasswordArgumentsOfAStatement) {
  struct Case {
    const char* statement;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"dbo.sp_addlogin 'verava9','wnqzpte'", {"wnqzpte"}},
      {"EXEC master.dbo.SP_ADDLOGIN N'o''brien', N'p''w', 'verava9'", {"p'w"}},
      {"sp_addlogin shop, bare", {"bare"}},
      {"sp_addlogin @passwd = 'named', @loginame = 'x'", {"named"}},
      {"sp_addlogin 'only_a_login'", {}},
      {"select 'sp_addlogin x, y' -- sp_addlogin a, b", {}},
      {"CREATE LOGIN x WITH PASSWORD = 'c1', CHECK_POLICY = OFF", {"c1"}},
      {"dbo.sp_droplogin verava9", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> values;
    for (const auto& literal : rt::odbc::password_literals(c.statement))
      values.push_back(literal.value);
    EXPECT_EQ(values, c.values) << c.statement;
  }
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
