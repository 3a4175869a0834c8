#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/posix/file_registry.h"
#include "temp_files.h"

namespace rt {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

constexpr const char* kConnectTo =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\Client\\ConnectTo";
constexpr const char* kSetup = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\Setup";

// An export as regedit writes one, with the kinds of values the stand-in only keeps.
const std::string kExport =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "; kept as it is\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\Setup]\n"
    "\"SQLDataRoot\"=\"C:\\\\Program Files\\\\Microsoft SQL Server\\\\MSSQL\"\n"
    "\"SQLPath\"=\"C:\\\\MSSQL7\"\n"
    "@=\"default value\"\n"
    "\"Port\"=dword:00000599\n"
    "\"Blob\"=hex:01,02,03,\\\n"
    "  04,05\n"
    "\"Paths\"=hex(7):43,00,3a,00,00,00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\MSSQLServer]\n"
    "\"DefaultDomain\"=\"SHOP\"\n"
    "\n";

TEST(RuntimeRegistry, WrittenValueReadsBackWithoutRegardToCase) {
  TempDir dir;
  FileRegistry registry(dir / "state" / "registry.reg");  // folder made on first write

  ASSERT_TRUE(registry.write(kConnectTo, "verava9", "DBMSSOCN,127.0.0.1,1433"));
  std::string value;
  ASSERT_TRUE(registry.read(
      "hkey_local_machine\\software\\microsoft\\mssqlserver\\client\\connectto", "VERAVA9", value));
  EXPECT_EQ(value, "DBMSSOCN,127.0.0.1,1433");

  EXPECT_EQ(read_file(registry.file()),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\Client\\ConnectTo]\n"
            "\"verava9\"=\"DBMSSOCN,127.0.0.1,1433\"\n"
            "\n");
  // Written atomically: nothing but the file itself is left in the folder.
  EXPECT_EQ(TempDir::names_in(dir / "state"), std::set<std::string>{"registry.reg"});
}

TEST(RuntimeRegistry, BackslashesAndQuotesSurviveTheRoundTrip) {
  TempDir dir;
  FileRegistry registry(dir / "registry.reg");
  // A value named a\b with the data C:\x\"y"\ is stored with both kinds escaped.
  ASSERT_TRUE(registry.write(kSetup, R"(a\b)", R"(C:\x\"y"\)"));
  EXPECT_NE(read_file(registry.file())
                .find("\n"
                      R"("a\\b"="C:\\x\\\"y\"\\")"
                      "\n"),
            std::string::npos);

  const std::vector<std::string> data = {"C:\\Program Files\\\"x\"\\", "\\\\server\\share", "\"",
                                         "", "数据库 路径"};
  for (const std::string& text : data) {
    ASSERT_TRUE(registry.write(kSetup, "Name \"quoted\" \\", text));
    std::string value = "stale";
    ASSERT_TRUE(registry.read(kSetup, "name \"QUOTED\" \\", value));
    EXPECT_EQ(value, text);
  }
}

TEST(RuntimeRegistry, AbsentValuesLeaveTheVariableUntouched) {
  TempDir dir;
  write_file(dir / "registry.reg", kExport);
  struct Case {
    std::filesystem::path file;
    const char* key;
    const char* name;
  };
  const std::vector<Case> cases = {
      {dir / "missing.reg", kSetup, "SQLDataRoot"},    // no file
      {dir.path(), kSetup, "SQLDataRoot"},             // a folder, not a file
      {dir / "registry.reg", kConnectTo, "verava9"},   // no key
      {dir / "registry.reg", kSetup, "SQLDataRoot2"},  // no value
      {dir / "registry.reg", kSetup, "Port"},          // dword, not a string
      {dir / "registry.reg", kSetup, "Blob"},          // hex, not a string
      {dir / "registry.reg", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft", "SQLDataRoot"},
  };
  for (const Case& c : cases) {
    FileRegistry registry(c.file);
    std::string value = "untouched";
    EXPECT_FALSE(registry.read(c.key, c.name, value)) << c.file << " " << c.key << " " << c.name;
    EXPECT_EQ(value, "untouched");
  }
}

TEST(RuntimeRegistry, ValueNamesListEveryKindOnceInStoredOrder) {
  TempDir dir;
  FileRegistry registry(dir / "registry.reg");
  write_file(registry.file(), kExport +
                                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\Setup]\n"
                                  "\"sqlpath\"=\"again\"\n"
                                  "\"Edition\"=\"Standard\"\n");
  EXPECT_EQ(
      registry.value_names("hkey_local_machine\\software\\microsoft\\mssqlserver\\setup\\"),
      (std::vector<std::string>{"SQLDataRoot", "SQLPath", "", "Port", "Blob", "Paths", "Edition"}));
  EXPECT_EQ(registry.value_names(kConnectTo), std::vector<std::string>{});

  FileRegistry missing(dir / "missing.reg");
  EXPECT_EQ(missing.value_names(kSetup), std::vector<std::string>{});
  FileRegistry on_a_folder(dir.path());
  EXPECT_EQ(on_a_folder.value_names(kSetup), std::vector<std::string>{});
}

TEST(RuntimeRegistry, RewriteKeepsEveryOtherKeyAndValue) {
  TempDir dir;
  FileRegistry registry(dir / "registry.reg");
  write_file(registry.file(), kExport);

  std::string value;
  ASSERT_TRUE(registry.read(kSetup, "sqldataroot", value));
  EXPECT_EQ(value, "C:\\Program Files\\Microsoft SQL Server\\MSSQL");
  ASSERT_TRUE(registry.read(kSetup, "", value));
  EXPECT_EQ(value, "default value");

  ASSERT_TRUE(registry.write(kSetup, "sqlpath", "D:\\MSSQL"));                    // replace
  ASSERT_TRUE(registry.write(kSetup + std::string("\\"), "New", "1"));            // add to a key
  ASSERT_TRUE(registry.write(kConnectTo, "verava9", "DBMSSOCN,127.0.0.1,1433"));  // new key

  const std::string text = read_file(registry.file());
  for (const char* line : {"; kept as it is", "\"Port\"=dword:00000599", "\"Blob\"=hex:01,02,03,\\",
                           "  04,05", "\"Paths\"=hex(7):43,00,3a,00,00,00", "@=\"default value\"",
                           "\"DefaultDomain\"=\"SHOP\"", "\"SQLPath\"=\"D:\\\\MSSQL\""}) {
    EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line;
  }
  EXPECT_EQ(text.find("C:\\\\MSSQL7"), std::string::npos);
  EXPECT_EQ(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\Setup]"),
            text.rfind("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\Setup]"));

  for (const auto& [key, name, expected] :
       std::vector<std::tuple<const char*, const char*, const char*>>{
           {kSetup, "SQLDataRoot", "C:\\Program Files\\Microsoft SQL Server\\MSSQL"},
           {kSetup, "SQLPath", "D:\\MSSQL"},
           {kSetup, "new", "1"},
           {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\MSSQLServer", "DefaultDomain",
            "SHOP"},
           {kConnectTo, "verava9", "DBMSSOCN,127.0.0.1,1433"}}) {
    ASSERT_TRUE(registry.read(key, name, value)) << name;
    EXPECT_EQ(value, expected);
  }
}

TEST(RuntimeRegistry, MalformedFileIsReadButNeverOverwritten) {
  const std::string good_key =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\Setup]\n"
      "\"SQLDataRoot\"=\"C:\\\\MSSQL\"\n";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"unknown line", "Windows Registry Editor Version 5.00\n\n" + good_key + "garbage\n"},
      {"no header", good_key},
      {"REGEDIT4 header", "REGEDIT4\n\n" + good_key},
      {"unclosed quote", "Windows Registry Editor Version 5.00\n\n" + good_key + "\"a\"=\"b\n"},
      {"unknown escape",
       "Windows Registry Editor Version 5.00\n\n" + good_key + "\"a\"=\"b\\n\"\n"},
      {"bad dword", "Windows Registry Editor Version 5.00\n\n" + good_key + "\"a\"=dword:12\n"},
      {"hex cut off", "Windows Registry Editor Version 5.00\n\n" + good_key + "\"a\"=hex:01,\\\n"},
      {"value before any key", "Windows Registry Editor Version 5.00\n\n\"a\"=\"b\"\n" + good_key},
      {"key deletion", "Windows Registry Editor Version 5.00\n\n" + good_key + "[-HKEY_X]\n"},
  };
  TempDir dir;
  FileRegistry registry(dir / "registry.reg");
  for (const auto& [name, text] : cases) {
    write_file(registry.file(), text);
    std::string value;
    EXPECT_TRUE(registry.read(kSetup, "SQLDataRoot", value)) << name;
    EXPECT_EQ(value, "C:\\MSSQL") << name;
    EXPECT_FALSE(registry.write(kConnectTo, "verava9", "DBMSSOCN,127.0.0.1,1433")) << name;
    EXPECT_EQ(read_file(registry.file()), text) << name;
  }
}

TEST(RuntimeRegistry, RefusesWhatAnExportCannotHold) {
  TempDir dir;
  FileRegistry registry(dir / "registry.reg");
  ASSERT_TRUE(registry.write(kSetup, "SQLDataRoot", "C:\\MSSQL"));
  const std::string before = read_file(registry.file());
  EXPECT_FALSE(registry.write(kSetup, "SQLDataRoot", "two\nlines"));
  EXPECT_FALSE(registry.write(kSetup, "two\nlines", "x"));
  EXPECT_FALSE(registry.write("", "name", "x"));
  EXPECT_FALSE(registry.write("HKEY_LOCAL_MACHINE\\\\SOFTWARE", "name", "x"));
  EXPECT_EQ(read_file(registry.file()), before);

  FileRegistry on_a_folder(dir.path());
  EXPECT_FALSE(on_a_folder.write(kSetup, "SQLDataRoot", "C:\\MSSQL"));
}

TEST(RuntimeRegistry, FileComesFromTheEnvironment) {
  {
    test::ScopedEnvironment set("DBINSTALL_REGISTRY", "/tmp/elsewhere.reg");
    EXPECT_EQ(FileRegistry::default_file(), "/tmp/elsewhere.reg");
  }
  for (const auto& unset : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    test::ScopedEnvironment env("DBINSTALL_REGISTRY", unset);
    EXPECT_EQ(FileRegistry::default_file(), "/var/lib/db_install_pos/registry.reg");
  }
}

}  // namespace
}  // namespace rt
