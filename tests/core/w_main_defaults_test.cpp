// The window as the operator first sees it: title, narrowed width, and the entry fields
// filled from the settings file, the registry, the machine's name and the current directory.
#include <string>

#include "tests/core/window_fixture.h"

namespace {

using testing_support::WindowFixture;

constexpr const char* kSetupKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\Setup";
constexpr const char* kBlankServerNotice =
    "在本台机器上找不到MSS SQL Server, \r\n运行此程序需要安装MSS SQL Server。";

class WMainDefaults : public WindowFixture {};

TEST_F(WMainDefaults, WithoutSettingsOrRegistryTheFieldsTakeTheirDefaults) {
  ui::WMain& w = open_main();
  EXPECT_EQ(ui.title(w), "KorvaneV10");
  EXPECT_EQ(ui.width(w), 3131);
  EXPECT_EQ(ui.height(w), 1980);
  EXPECT_EQ(w.text("sle_sqlserver"), "SHOPSERVER");
  EXPECT_EQ(w.text("sle_sqldbpath"), "D:\\data");
  EXPECT_EQ(w.text("sle_sourcedb"), in_setup_directory("verava9.dat"));
  EXPECT_EQ(w.text("sle_sa"), "sa");
  EXPECT_EQ(w.text("sle_password"), "");
  EXPECT_EQ(w.is_dbname, "verava9");
  EXPECT_EQ(w.is_logid, "verava9");
  EXPECT_EQ(w.is_pass, "wnqzpte");
  EXPECT_EQ(w.is_cur_dir, testing_support::sample_setup_directory());
  EXPECT_TRUE(ui.checked(w, "rb_1"));
  EXPECT_FALSE(ui.checked(w, "rb_2"));
  EXPECT_FALSE(ui.checked(w, "rb_3"));
  EXPECT_TRUE(ui.enabled(w, "cb_1"));
  EXPECT_EQ(w.text("st_info"), "");
  EXPECT_EQ(w.text("mle_1"), "none");
  EXPECT_TRUE(ui.messages().empty());
}

TEST_F(WMainDefaults, SettingsFileNamesTheDatabaseAndLoginButNotTheGlobal) {
  write_file("dbinstall.ini",
             "[Database]\r\nDataBaseName=shop01\r\nLOGID=shopuser\r\ndataname=x\r\n");
  ui::WMain& w = open_main();
  EXPECT_EQ(w.is_dbname, "shop01");
  EXPECT_EQ(w.is_logid, "shopuser");
  EXPECT_EQ(w.is_pass, "wnqzpte");
  EXPECT_EQ(w.is_dataname, "x");
  EXPECT_EQ(w.is_logname, "verava9_Log");
  EXPECT_EQ(w.text("sle_sourcedb"), in_setup_directory("shop01.dat"));
  EXPECT_EQ(globals.gs_dbname, "verava9");
}

struct DataRootCase {
  const char* name;
  std::optional<std::string> sql_data_root;
  std::string expected_folder;
};

// Failure messages name the case, not its bytes.
void PrintTo(const DataRootCase& c, std::ostream* out) { *out << c.name; }

class WMainDataFolder : public WindowFixture, public ::testing::WithParamInterface<DataRootCase> {};

TEST_P(WMainDataFolder, FollowsTheColonRule) {
  if (GetParam().sql_data_root) {
    ASSERT_TRUE(registry.write(kSetupKey, "SQLDataRoot", *GetParam().sql_data_root));
  }
  ui::WMain& w = open_main();
  EXPECT_EQ(w.text("sle_sqldbpath"), GetParam().expected_folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WMainDataFolder,
    ::testing::Values(DataRootCase{"Absent", std::nullopt, "D:\\data"},
                      DataRootCase{"WithColon", "C:\\Program Files\\Microsoft SQL Server\\MSSQL",
                                   "C:\\Program Files\\Microsoft SQL Server\\MSSQL\\data"},
                      DataRootCase{"TrailingBackslashDoubles", "E:\\MSSQL\\", "E:\\MSSQL\\\\data"},
                      DataRootCase{"NetworkPathHasNoColon", "\\\\filer\\sql", "D:\\data"},
                      DataRootCase{"Empty", "", "D:\\data"}),
    [](const auto& info) { return std::string(info.param.name); });

// SQL Server 2005 and later name their instances under "Instance Names\SQL" and keep each
// instance's data root under its own key. The server field names the instance an operator
// would type: the default one by the computer's name, else SQLEXPRESS, else the first listed.
struct InstanceCase {
  const char* name;
  std::string registry;  // export text under HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft
  std::string expected_folder;
  std::string expected_server = "SHOPSERVER";
};

// Failure messages name the case, not its bytes.
void PrintTo(const InstanceCase& c, std::ostream* out) { *out << c.name; }

std::string registry_export(const std::string& keys) {
  return "Windows Registry Editor Version 5.00\n\n" + keys;
}

const std::string kInstanceNames =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\Instance Names\\SQL]\n";
std::string instance_setup(const std::string& id, const std::string& root) {
  return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\" + id +
         "\\Setup]\n\"SQLDataRoot\"=\"" + root + "\"\n";
}

class WMainInstanceDataFolder : public WindowFixture,
                                public ::testing::WithParamInterface<InstanceCase> {};

TEST_P(WMainInstanceDataFolder, ComesFromTheInstanceKeyWhenTheOldKeyHasNone) {
  registry.load(GetParam().registry);
  ui::WMain& w = open_main();
  EXPECT_EQ(w.text("sle_sqlserver"), GetParam().expected_server);
  EXPECT_EQ(w.text("sle_sqldbpath"), GetParam().expected_folder);
  EXPECT_TRUE(ui.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WMainInstanceDataFolder,
    ::testing::Values(
        InstanceCase{"DefaultInstanceAmongOthers",
                     registry_export(kInstanceNames +
                                     "\"SQLEXPRESS\"=\"MSSQL15.SQLEXPRESS\"\n"
                                     "\"MSSQLSERVER\"=\"MSSQL15.MSSQLSERVER\"\n\n" +
                                     instance_setup("MSSQL15.SQLEXPRESS", "F:\\\\Express") +
                                     instance_setup("MSSQL15.MSSQLSERVER",
                                                    "C:\\\\Program Files\\\\MSSQL15\\\\MSSQL")),
                     "C:\\Program Files\\MSSQL15\\MSSQL\\data"},
        InstanceCase{"OnlyANamedInstance",
                     registry_export(kInstanceNames + "\"SHOP\"=\"MSSQL16.SHOP\"\n\n" +
                                     instance_setup("MSSQL16.SHOP", "E:\\\\SQL")),
                     "E:\\SQL\\data", "SHOPSERVER\\SHOP"},
        InstanceCase{"OnlyExpress",
                     registry_export(kInstanceNames + "\"SQLEXPRESS\"=\"MSSQL16.SQLEXPRESS\"\n\n" +
                                     instance_setup("MSSQL16.SQLEXPRESS", "C:\\\\Express")),
                     "C:\\Express\\data", "SHOPSERVER\\SQLEXPRESS"},
        InstanceCase{
            "SeveralNamedInstancesTakeTheFirstListed",
            registry_export(kInstanceNames + "\"A\"=\"MSSQL16.A\"\n\"B\"=\"MSSQL16.B\"\n\n" +
                            instance_setup("MSSQL16.A", "E:\\\\A") +
                            instance_setup("MSSQL16.B", "E:\\\\B")),
            "E:\\A\\data", "SHOPSERVER\\A"},
        InstanceCase{
            "ExpressBeforeOtherNamedInstances",
            registry_export(kInstanceNames +
                            "\"A\"=\"MSSQL16.A\"\n\"SqlExpress\"=\"MSSQL16.SQLEXPRESS\"\n\n" +
                            instance_setup("MSSQL16.A", "E:\\\\A") +
                            instance_setup("MSSQL16.SQLEXPRESS", "F:\\\\Express")),
            "F:\\Express\\data", "SHOPSERVER\\SqlExpress"},
        InstanceCase{
            "AnInstanceWithoutAnIdIsPassedOver",
            registry_export(kInstanceNames + "\"SQLEXPRESS\"=\"\"\n\"B\"=\"MSSQL16.B\"\n\n" +
                            instance_setup("MSSQL16.B", "E:\\\\B")),
            "E:\\B\\data", "SHOPSERVER\\B"},
        InstanceCase{
            "TheOldKeyComesFirst",
            registry_export("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\Setup]\n"
                            "\"SQLDataRoot\"=\"G:\\\\MSSQL\"\n\n" +
                            kInstanceNames + "\"MSSQLSERVER\"=\"MSSQL15.MSSQLSERVER\"\n\n" +
                            instance_setup("MSSQL15.MSSQLSERVER", "C:\\\\MSSQL15")),
            "G:\\MSSQL\\data"},
        InstanceCase{"InstanceWithoutADataRoot",
                     registry_export(kInstanceNames + "\"MSSQLSERVER\"=\"MSSQL15.MSSQLSERVER\"\n"),
                     "D:\\data"},
        InstanceCase{
            "InstanceDataRootWithoutAColon",
            registry_export(kInstanceNames + "\"MSSQLSERVER\"=\"MSSQL15.MSSQLSERVER\"\n\n" +
                            instance_setup("MSSQL15.MSSQLSERVER", "\\\\\\\\filer\\\\sql")),
            "D:\\data"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WMainDefaults, DriveRootCurrentDirectoryGivesADoubledSeparator) {
  const std::string root = testing_support::sample_root_directory();  // "/" or "C:\\"
  platform.directory = root;
  ui::WMain& w = open_main();
  EXPECT_EQ(w.text("sle_sourcedb"), root + platform.separator() + "verava9.dat");
}

TEST_F(WMainDefaults, BlankComputerNameShowsTheNoticeOnceAndFillsTheRest) {
  // A listed instance does not make a blank name a server ("\SQLEXPRESS").
  registry.load(registry_export(kInstanceNames + "\"SQLEXPRESS\"=\"MSSQL16.SQLEXPRESS\"\n"));
  for (const char* name : {"", "   "}) {
    SCOPED_TRACE(std::string("computer name '") + name + "'");
    platform.computer = name;
    ui::WMain& w = open_main();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].title, "提示");
    EXPECT_EQ(ui.messages()[0].text, kBlankServerNotice);
    EXPECT_EQ(w.text("sle_sqldbpath"), "D:\\data");
    EXPECT_EQ(w.text("sle_sa"), "sa");
    ui = rt::HeadlessUi();
  }
}

// A settings file that is there but cannot be used gives the defaults without a crash, but
// the operator is told at once, and no installation runs until it is mended: a stray NUL byte
// must not make the installer replace the default database instead of the one it names.
TEST_F(WMainDefaults, AnUnusableSettingsFileIsToldAndInstallRefuses) {
  const char raw[] = "[database]\r\ndatabasename=shop_b\x00\r\n";
  write_file("dbinstall.ini", std::string(raw, sizeof raw - 1));
  registry.load("this is not\x01 a registry export\n[unclosed\n\"x\"=\"");
  ui::WMain& w = open_main([&](ui::WMain& w) { EXPECT_FALSE(w.wf_installdb()); });
  EXPECT_FALSE(w.is_dbname.empty());
  EXPECT_EQ(w.is_logid, "verava9");
  EXPECT_EQ(w.text("sle_sqldbpath"), "D:\\data");
  ASSERT_EQ(ui.messages().size(), 2u);
  for (const auto& message : ui.messages()) {
    EXPECT_EQ(message.title, "警告");
    EXPECT_NE(message.text.find("dbinstall.ini"), std::string::npos) << message.text;
    EXPECT_NE(message.text.find("含有空字符（NUL），不是设置文本。"), std::string::npos)
        << message.text;
  }
  EXPECT_TRUE(session->statements().empty());
  EXPECT_EQ(w.text("mle_1"), "none");
}

TEST_F(WMainDefaults, AVeryLongSettingsValueComesThroughWhole) {
  std::string long_name(10000, 'a');
  write_file("dbinstall.ini", "[database]\ndatabasename=" + long_name + "\n");
  ui::WMain& w = open_main();
  EXPECT_EQ(w.is_dbname, long_name);
  EXPECT_EQ(w.text("sle_sourcedb"), in_setup_directory(long_name + ".dat"));
}

TEST_F(WMainDefaults, SettingsFileIsReadFromTheCurrentDirectory) {
  write_file("dbinstall.ini", "[database]\ndatabasename=门店库\n");
  ui::WMain& w = open_main();
  EXPECT_EQ(w.is_dbname, "门店库");
}

}  // namespace
