// The registry service on Wine's real registry: both views of HKEY_LOCAL_MACHINE\SOFTWARE,
// read 64-bit first, written into both, and a write refused as without elevation.
#include "runtime/windows/windows_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tests/windows/raw_registry.h"

namespace {

using namespace windows_tests;

class WindowsRegistry : public ::testing::Test {
 protected:
  WindowsRegistry() {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    subkey = L"SOFTWARE\\dbinstall-tests\\" + std::wstring(test.begin(), test.end());
    key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\dbinstall-tests\\" + test;
    clear();
  }
  ~WindowsRegistry() override { clear(); }
  void clear() {
    raw_delete_tree(kView64, subkey);
    raw_delete_tree(kView32, subkey);
  }

  std::wstring subkey;  // below HKEY_LOCAL_MACHINE
  std::string key;      // the same as the installer names it
  rt::WindowsRegistry registry;
};

TEST_F(WindowsRegistry, ReadsThe64BitViewFirstThenThe32BitView) {
  ASSERT_TRUE(raw_write(kView32, subkey, L"SQLDataRoot", L"C:\\Program Files (x86)\\MSSQL"));
  ASSERT_TRUE(raw_write(kView64, subkey, L"DefaultDomain", L"SHOP64"));
  ASSERT_TRUE(raw_write(kView32, subkey, L"DefaultDomain", L"SHOP32"));
  ASSERT_FALSE(raw_key_exists(kView64, subkey + L"\\missing"));

  std::string value = "untouched";
  ASSERT_TRUE(registry.read(key, "SQLDataRoot", value));  // only the 32-bit view has it
  EXPECT_EQ(value, "C:\\Program Files (x86)\\MSSQL");
  ASSERT_TRUE(registry.read(key, "DefaultDomain", value));
  EXPECT_EQ(value, "SHOP64");
  // Names without regard to case; a trailing separator names the same key.
  std::string other_case = key + "\\";
  std::transform(other_case.begin(), other_case.end(), other_case.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  ASSERT_TRUE(registry.read(other_case, "sqldataroot", value));
  EXPECT_EQ(value, "C:\\Program Files (x86)\\MSSQL");

  value = "untouched";
  EXPECT_FALSE(registry.read(key, "Absent", value));
  EXPECT_FALSE(registry.read(key + "\\missing", "SQLDataRoot", value));
  EXPECT_FALSE(registry.read("HKEY_NOWHERE\\SOFTWARE", "SQLDataRoot", value));
  EXPECT_EQ(value, "untouched");
}

TEST_F(WindowsRegistry, OnlyStringValuesAreRead) {
  ASSERT_TRUE(raw_write_dword(kView64, subkey, L"Port", 1433));
  ASSERT_TRUE(raw_write(kView64, subkey, L"Path", L"%SystemDrive%\\MSSQL", REG_EXPAND_SZ));
  std::string value = "untouched";
  EXPECT_FALSE(registry.read(key, "Port", value));
  EXPECT_EQ(value, "untouched");
  ASSERT_TRUE(registry.read(key, "Path", value));
  EXPECT_EQ(value, "%SystemDrive%\\MSSQL");  // as stored
}

TEST_F(WindowsRegistry, WritesIntoBothViewsMakingTheKey) {
  ASSERT_TRUE(registry.write(key + "\\ConnectTo", "verava9", "DBMSSOCN,127.0.0.1,1433"));
  EXPECT_EQ(raw_read(kView64, subkey + L"\\ConnectTo", L"verava9"), L"DBMSSOCN,127.0.0.1,1433");
  EXPECT_EQ(raw_read(kView32, subkey + L"\\ConnectTo", L"verava9"), L"DBMSSOCN,127.0.0.1,1433");

  const std::string chinese = "D:\\数据库 路径\\\"引号\"";
  ASSERT_TRUE(registry.write(key, "门店", chinese));
  std::string value;
  ASSERT_TRUE(registry.read(key, "门店", value));
  EXPECT_EQ(value, chinese);
  EXPECT_EQ(raw_read(kView32, subkey, L"\u95e8\u5e97"),
            L"D:\\\u6570\u636e\u5e93 \u8def\u5f84\\\"\u5f15\u53f7\"");
  ASSERT_TRUE(registry.write(key, "", "default value"));
  ASSERT_TRUE(registry.read(key, "", value));
  EXPECT_EQ(value, "default value");
}

TEST_F(WindowsRegistry, ValueNamesOfBothViewsOnceEach) {
  ASSERT_TRUE(raw_write(kView64, subkey, L"MSSQLSERVER", L"MSSQL15.MSSQLSERVER"));
  ASSERT_TRUE(raw_write(kView32, subkey, L"mssqlserver", L"MSSQL10.MSSQLSERVER"));
  ASSERT_TRUE(raw_write(kView32, subkey, L"SQLEXPRESS", L"MSSQL10.SQLEXPRESS"));
  ASSERT_TRUE(raw_write_dword(kView64, subkey, L"Count", 2));
  std::vector<std::string> names = registry.value_names(key);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Count", "MSSQLSERVER", "SQLEXPRESS"}));
  EXPECT_TRUE(registry.value_names(key + "\\missing").empty());
}

TEST_F(WindowsRegistry, ARefusedWriteIsFalseAndTheValueStaysReadable) {
  ASSERT_TRUE(raw_write(kView64, subkey, L"verava9", L"old"));
  ASSERT_TRUE(raw_write(kView32, subkey, L"verava9", L"old"));
  ASSERT_TRUE(raw_make_read_only(kView64, subkey));
  EXPECT_FALSE(registry.write(key, "verava9", "DBMSSOCN,127.0.0.1,1433"));
  std::string value;
  ASSERT_TRUE(registry.read(key, "verava9", value));
  EXPECT_EQ(value, "old");
  EXPECT_FALSE(registry.write("HKEY_NOWHERE\\SOFTWARE", "verava9", "x"));
}

}  // namespace
