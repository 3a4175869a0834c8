// The window's field defaults from Wine's real registry: a 32-bit SQL Server 2005 or later,
// whose keys lie in the 32-bit view only, still gives its data folder; an Express instance
// names the server field.
#include <gtest/gtest.h>

#include <memory>

#include "app/globals.h"
#include "runtime/headless/headless_ui.h"
#include "runtime/windows/windows_platform.h"
#include "runtime/windows/windows_registry.h"
#include "tests/common/application_globals.h"
#include "tests/common/scratch_directory.h"
#include "tests/core/fakes.h"
#include "tests/windows/raw_registry.h"
#include "ui/main/w_main.h"

namespace {

using namespace windows_tests;

const std::wstring kServerKey = L"SOFTWARE\\Microsoft\\Microsoft SQL Server";

class WindowsFieldDefaults : public ::testing::Test {
 protected:
  WindowsFieldDefaults() {
    // A fresh prefix has no SQL Server; another one's keys would make the test meaningless.
    EXPECT_FALSE(raw_key_exists(kView64, kServerKey));
    EXPECT_FALSE(raw_key_exists(kView32, kServerKey));
    testing_support::set_up_globals(globals, std::make_unique<testing_support::ScriptedSession>());
  }
  ~WindowsFieldDefaults() override {
    raw_delete_tree(kView64, kServerKey);
    raw_delete_tree(kView32, kServerKey);
  }

  std::string data_folder_at_start() { return field_at_start("sle_sqldbpath"); }

  std::string field_at_start(const char* field) {
    ui::WMain w(globals, rt::Services{ui, platform, registry});
    ui.open_window(w);
    return w.text(field);
  }

  testing_support::ScratchDirectory scratch;
  rt::HeadlessUi ui;
  rt::WindowsPlatform platform;
  rt::WindowsRegistry registry;
  app::Globals globals;
};

TEST_F(WindowsFieldDefaults, AThirtyTwoBitInstanceGivesTheDataFolder) {
  EXPECT_EQ(data_folder_at_start(), "D:\\data");
  ASSERT_TRUE(raw_write(kView32, kServerKey + L"\\Instance Names\\SQL", L"MSSQLSERVER",
                        L"MSSQL12.MSSQLSERVER"));
  ASSERT_TRUE(
      raw_write(kView32, kServerKey + L"\\MSSQL12.MSSQLSERVER\\Setup", L"SQLDataRoot",
                L"C:\\Program Files (x86)\\Microsoft SQL Server\\MSSQL12.MSSQLSERVER\\MSSQL"));
  EXPECT_EQ(data_folder_at_start(),
            "C:\\Program Files (x86)\\Microsoft SQL Server\\MSSQL12.MSSQLSERVER\\MSSQL\\data");
}

TEST_F(WindowsFieldDefaults, TheSixtyFourBitInstanceComesFirst) {
  for (const REGSAM view : {kView64, kView32}) {
    const std::wstring id = view == kView64 ? L"MSSQL16.SHOP" : L"MSSQL12.SHOP";
    ASSERT_TRUE(raw_write(view, kServerKey + L"\\Instance Names\\SQL", L"SHOP", id));
    ASSERT_TRUE(
        raw_write(view, kServerKey + L"\\" + id + L"\\Setup", L"SQLDataRoot", L"E:\\" + id));
  }
  EXPECT_EQ(data_folder_at_start(), "E:\\MSSQL16.SHOP\\data");
}

// SQL Server Express installs itself as the named instance SQLEXPRESS, which the computer's
// name alone does not reach; a 64-bit one keeps its keys in the 64-bit view, which a 32-bit
// installer reads through KEY_WOW64_64KEY.
TEST_F(WindowsFieldDefaults, AnExpressInstanceIsTheServerAndGivesTheDataFolder) {
  ASSERT_TRUE(raw_write(kView64, kServerKey + L"\\Instance Names\\SQL", L"SQLEXPRESS",
                        L"MSSQL16.SQLEXPRESS"));
  ASSERT_TRUE(raw_write(kView64, kServerKey + L"\\MSSQL16.SQLEXPRESS\\Setup", L"SQLDataRoot",
                        L"C:\\Program Files\\Microsoft SQL Server\\MSSQL16.SQLEXPRESS\\MSSQL"));
  EXPECT_EQ(field_at_start("sle_sqlserver"), platform.computer_name() + "\\SQLEXPRESS");
  EXPECT_EQ(data_folder_at_start(),
            "C:\\Program Files\\Microsoft SQL Server\\MSSQL16.SQLEXPRESS\\MSSQL\\data");
}

}  // namespace
