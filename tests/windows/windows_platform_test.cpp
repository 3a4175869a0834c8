// Files and machine through kernel32's W calls, as the install procedure uses them: the
// temporary copy "c:\qm.tmp", its read-only leftover, and the system's reasons.
#include "runtime/windows/windows_platform.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "runtime/windows/system_message.h"
#include "tests/common/scratch_directory.h"
#include "tests/windows/windows_files.h"

namespace {

using windows_tests::read_file;
using windows_tests::u8path;
using windows_tests::utf8;
using windows_tests::write_file;

constexpr const char* kTemporaryCopy = "c:\\qm.tmp";

class WindowsPlatform : public ::testing::Test {
 protected:
  WindowsPlatform() { remove_temporary_copy(); }
  ~WindowsPlatform() override { remove_temporary_copy(); }

  static void remove_temporary_copy() {
    SetFileAttributesW(L"c:\\qm.tmp", FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(L"c:\\qm.tmp");
  }

  testing_support::ScratchDirectory scratch;
  rt::WindowsPlatform platform;
};

TEST_F(WindowsPlatform, MachineNameAndCurrentDirectoryInUtf8) {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(name, &length));
  EXPECT_FALSE(platform.computer_name().empty());
  EXPECT_EQ(u8path(platform.computer_name()), std::filesystem::path(std::wstring(name, length)));

  const std::filesystem::path chinese = scratch.path() / u8path("门店 安装");
  std::filesystem::create_directory(chinese);
  std::filesystem::current_path(chinese);
  EXPECT_EQ(platform.current_directory(), utf8(chinese));
  EXPECT_EQ(platform.separator(), '\\');
}

TEST_F(WindowsPlatform, TheTemporaryCopyIsMadeOverwrittenAndCleared) {
  const std::filesystem::path template_file = scratch.path() / u8path("模板.dat");
  write_file(template_file, "first backup");
  const std::string source = utf8(template_file);

  ASSERT_TRUE(platform.copy_file(source, kTemporaryCopy, false)) << platform.last_error();
  EXPECT_TRUE(platform.file_exists(kTemporaryCopy));
  EXPECT_EQ(read_file("c:\\qm.tmp"), "first backup");

  write_file(template_file, "second");
  EXPECT_FALSE(platform.copy_file(source, kTemporaryCopy, true));
  EXPECT_EQ(platform.last_error().rfind("c:\\qm.tmp: ", 0), 0u) << platform.last_error();
  EXPECT_EQ(read_file("c:\\qm.tmp"), "first backup");
  ASSERT_TRUE(platform.copy_file(source, kTemporaryCopy, false)) << platform.last_error();
  EXPECT_EQ(read_file("c:\\qm.tmp"), "second");

  // A read-only leftover of an earlier run: attributes 0 clear it, then it can go.
  ASSERT_TRUE(SetFileAttributesW(L"c:\\qm.tmp", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(platform.delete_file(kTemporaryCopy));
  EXPECT_EQ(platform.last_error(),
            "c:\\qm.tmp: " + rt::windows::system_message(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(platform.set_file_attributes(kTemporaryCopy, 0));
  EXPECT_TRUE(platform.delete_file(kTemporaryCopy)) << platform.last_error();
  EXPECT_FALSE(platform.file_exists(kTemporaryCopy));
  EXPECT_TRUE(platform.copy_file(source, kTemporaryCopy, true)) << platform.last_error();
}

TEST_F(WindowsPlatform, FailuresNameThePathAndTheSystemsReason) {
  EXPECT_FALSE(platform.copy_file("C:\\nowhere\\absent.dat", kTemporaryCopy, false));
  EXPECT_EQ(platform.last_error(),
            "C:\\nowhere\\absent.dat: " + rt::windows::system_message(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(platform.file_exists(kTemporaryCopy));

  write_file(scratch.path() / "source.dat", "x");
  const std::string source = utf8(scratch.path() / "source.dat");
  EXPECT_FALSE(platform.copy_file(source, "Q:\\no drive\\copy.tmp", false));
  EXPECT_EQ(platform.last_error().rfind("Q:\\no drive\\copy.tmp: ", 0), 0u)
      << platform.last_error();

  EXPECT_FALSE(platform.delete_file("c:\\qm.tmp"));
  EXPECT_EQ(platform.last_error(),
            "c:\\qm.tmp: " + rt::windows::system_message(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(platform.set_file_attributes("c:\\qm.tmp", 0));
}

// A name is reserved by creating its file: never over a file that is there already.
TEST_F(WindowsPlatform, ANewFileIsCreatedOnlyWhereNothingIsThere) {
  write_file(scratch.path() / "taken.bak", "an earlier copy");
  const std::filesystem::path fresh_file = scratch.path() / u8path("门店_20250101_080000.bak");
  const std::string fresh = utf8(fresh_file);
  EXPECT_TRUE(platform.create_new_file(fresh)) << platform.last_error();
  EXPECT_EQ(read_file(fresh_file), "");
  EXPECT_FALSE(platform.create_new_file(fresh));
  EXPECT_EQ(platform.last_error(), fresh + ": " + rt::windows::system_message(ERROR_FILE_EXISTS));
  EXPECT_FALSE(platform.create_new_file(utf8(scratch.path() / "taken.bak")));
  EXPECT_EQ(read_file(scratch.path() / "taken.bak"), "an earlier copy");
  EXPECT_FALSE(platform.create_new_file(utf8(scratch.path() / "absent" / "new.bak")));
}

TEST_F(WindowsPlatform, AFolderIsNotAFile) {
  std::filesystem::create_directory(scratch.path() / "folder.dat");
  const std::string folder = utf8(scratch.path() / "folder.dat");
  EXPECT_FALSE(platform.file_exists(folder));
  EXPECT_FALSE(platform.delete_file(folder));
  EXPECT_TRUE(std::filesystem::is_directory(scratch.path() / "folder.dat"));
}

TEST(WindowsSystemMessage, TextWithoutTheLineBreakOrANumberWhenThereIsNone) {
  const std::string text = rt::windows::system_message(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(rt::windows::system_message(0x2FFFFFFF), "error 805306367");
}

}  // namespace
