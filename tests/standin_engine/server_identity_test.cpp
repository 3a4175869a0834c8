// What the server says about itself for each release, edition and instance it plays.
#include <unistd.h>

#include "tests/standin_engine/engine_fixture.h"

namespace standin::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class StandinEngineIdentity : public EngineTest {
 protected:
  // The one row of a SELECT, shown.
  std::vector<std::string> select_row(const EngineOptions& options, const std::string& items) {
    restart(options);
    auto sa = connect();
    auto out = ok(*sa, "SELECT " + items);
    auto rows = shown(out.rows());
    return rows.empty() ? std::vector<std::string>{} : rows.front();
  }

  static std::string machine() {
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0' ? name : "STANDIN";
  }
};

TEST_F(StandinEngineIdentity, TheDefaultServerAnswersAsBefore) {
  std::string expected =
      "Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64) \n\tSep 24 2019 13:48:23 \n\tCopyright "
      "(C) 2019 Microsoft Corporation\n\tDeveloper Edition (64-bit) on Linux (db_install_pos "
      "stand-in) <X64>";
  EXPECT_EQ(engine_->version_text(), expected);
  EXPECT_EQ(engine_->server_name(), machine());
  EXPECT_EQ(select_row({},
                       "@@VERSION, @@SERVERNAME, @@SERVICENAME, @@MICROSOFTVERSION, "
                       "SERVERPROPERTY('InstanceName'), SERVERPROPERTY('ServerName')"),
            (std::vector<std::string>{expected, machine(), "MSSQLSERVER", "251660240", "NULL",
                                      machine()}));
}

TEST_F(StandinEngineIdentity, EachReleaseAndEditionSaysWhatItIs) {
  struct Case {
    Release release;
    Edition edition;
    const char* version_starts;  // @@VERSION's first line
    const char* edition_text;    // SERVERPROPERTY('Edition'), also in @@VERSION
    const char* product_version;
    const char* major;  // ProductMajorVersion: NULL before 2012
    const char* level;
    const char* engine_edition;
    const char* microsoft_version;
  };
  const Case cases[] = {
      {Release::v2005, Edition::Express, "Microsoft SQL Server 2005 - 9.00.5000.00 (Intel X86) ",
       "Express Edition", "9.00.5000.00", "NULL", "SP4", "4", "150999944"},
      {Release::v2005, Edition::Standard, "Microsoft SQL Server 2005 - 9.00.5000.00 (X64) ",
       "Standard Edition (64-bit)", "9.00.5000.00", "NULL", "SP4", "2", "150999944"},
      {Release::v2008, Edition::Express, "Microsoft SQL Server 2008 (SP4) - 10.0.6000.29 (X64) ",
       "Express Edition (64-bit)", "10.0.6000.29", "NULL", "SP4", "4", "167778160"},
      {Release::v2008R2, Edition::Express,
       "Microsoft SQL Server 2008 R2 (SP3) - 10.50.6000.34 (X64) ", "Express Edition (64-bit)",
       "10.50.6000.34", "NULL", "SP3", "4", "171054960"},
      {Release::v2012, Edition::Standard,
       "Microsoft SQL Server 2012 (SP4) (KB4018073) - 11.0.7001.0 (X64) ",
       "Standard Edition (64-bit)", "11.0.7001.0", "11", "SP4", "2", "184556377"},
      {Release::v2014, Edition::Enterprise,
       "Microsoft SQL Server 2014 (SP3) (KB4022619) - 12.0.6024.0 (X64) ",
       "Enterprise Edition (64-bit)", "12.0.6024.0", "12", "SP3", "3", "201332616"},
      {Release::v2016, Edition::Express,
       "Microsoft SQL Server 2016 (SP3) (KB5003279) - 13.0.6300.2 (X64) ",
       "Express Edition (64-bit)", "13.0.6300.2", "13", "SP3", "4", "218110108"},
      {Release::v2017, Edition::Developer, "Microsoft SQL Server 2017 (RTM) - 14.0.1000.169 (X64) ",
       "Developer Edition (64-bit)", "14.0.1000.169", "14", "RTM", "3", "234882024"},
      {Release::v2022, Edition::Express, "Microsoft SQL Server 2022 (RTM) - 16.0.1000.6 (X64) ",
       "Express Edition (64-bit)", "16.0.1000.6", "16", "RTM", "4", "268436456"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.version_starts);
    EngineOptions options;
    options.release = each.release;
    options.edition = each.edition;
    auto row = select_row(options,
                          "@@VERSION, SERVERPROPERTY('Edition'), SERVERPROPERTY('ProductVersion'), "
                          "SERVERPROPERTY('ProductMajorVersion'), SERVERPROPERTY('ProductLevel'), "
                          "SERVERPROPERTY('EngineEdition'), @@MICROSOFTVERSION");
    ASSERT_EQ(row.size(), 7u);
    EXPECT_THAT(row[0], StartsWith(std::string(each.version_starts) + "\n\t"));
    EXPECT_THAT(row[0], HasSubstr(std::string("\n\t") + each.edition_text + " on "));
    EXPECT_EQ(engine_->version_text(), row[0]);
    EXPECT_EQ(row[1], each.edition_text);
    EXPECT_EQ(row[2], each.product_version);
    EXPECT_EQ(row[3], each.major);
    EXPECT_EQ(row[4], each.level);
    EXPECT_EQ(row[5], each.engine_edition);
    EXPECT_EQ(row[6], each.microsoft_version);
  }
}

TEST_F(StandinEngineIdentity, ANamedInstanceCarriesItsNameBesideTheMachines) {
  EngineOptions options;
  options.release = Release::v2008R2;
  options.edition = Edition::Express;
  options.instance_name = "SQLEXPRESS";
  EXPECT_EQ(select_row(options,
                       "@@SERVERNAME, @@SERVICENAME, SERVERPROPERTY('InstanceName'), "
                       "SERVERPROPERTY('ServerName'), SERVERPROPERTY('MachineName'), "
                       "SERVERPROPERTY('InstanceDefaultDataPath')"),
            (std::vector<std::string>{machine() + "\\SQLEXPRESS", "SQLEXPRESS", "SQLEXPRESS",
                                      machine() + "\\SQLEXPRESS", machine(), "NULL"}));
  // Messages name the server as @@SERVERNAME does.
  EXPECT_EQ(engine_->server_name(), machine() + "\\SQLEXPRESS");
}

}  // namespace
}  // namespace standin::testing
