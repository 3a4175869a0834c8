// The settings file dbinstall.ini on Windows: found in the current directory or beside the
// program, also in folders with Chinese names, and decoded from the encodings Windows tools
// write (the Chinese ANSI code page among them) without iconv.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>

#include "runtime/profile.h"
#include "tests/common/scratch_directory.h"
#include "tests/windows/windows_files.h"

namespace {

using windows_tests::u8path;
using windows_tests::utf8;
using windows_tests::write_file;

std::string logid() { return rt::read_profile("dbinstall.ini", "database", "logid", "<default>"); }

class WindowsSettingsFile : public ::testing::Test {
 protected:
  ~WindowsSettingsFile() override { rt::set_program_directory(""); }
  testing_support::ScratchDirectory scratch;
};

TEST_F(WindowsSettingsFile, DecodesTheEncodingsWindowsToolsWrite) {
  constexpr char kUtf16[] =
      "\xFF\xFE[\0d\0a\0t\0a\0b\0a\0s\0e\0]\0\n\0l\0o\0g\0i\0d\0=\0\xE8\x95\x97\x5E";
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  const std::string utf16le(kUtf16, sizeof kUtf16 - 1);
  std::string utf16be = utf16le;
  for (std::size_t i = 0; i + 1 < utf16be.size(); i += 2) std::swap(utf16be[i], utf16be[i + 1]);
  const Case cases[] = {
      {"utf-8", "[database]\r\nlogid=门店库\r\n", "门店库"},
      {"utf-8 with BOM", "\xEF\xBB\xBF[database]\r\nlogid=门店库\r\n", "门店库"},
      // Notepad's "ANSI" on a Chinese Windows: code page 936.
      {"gbk", "[database]\r\nlogid=\xC3\xC5\xB5\xEA\xBF\xE2\r\n", "门店库"},
      {"utf-16le with BOM", utf16le, "门店"},
      {"utf-16be with BOM", utf16be, "门店"},
      // A lone surrogate: the file is broken, not half read.
      {"utf-16le with a lone surrogate", utf16le + std::string("\x00\xD8", 2), "<default>"},
      {"utf-16le of an odd length", utf16le + "x", "<default>"},
      {"undecodable", "[database]\r\nlogid=\xFF\xFF\x80\r\n", "<default>"},
  };
  for (const Case& c : cases) {
    write_file(scratch.path() / "dbinstall.ini", c.bytes);
    EXPECT_EQ(logid(), c.expected) << c.name;
  }
}

TEST_F(WindowsSettingsFile, FourByteGb18030WhereWindowsHasTheCodePage) {
  // U+20000 takes four bytes in GB18030 (code page 54936). Wine 8 lacks that code page and
  // reads GBK, which cannot decode them: the file then gives the default.
  write_file(scratch.path() / "dbinstall.ini", "[database]\r\nlogid=\xB5\xEA\x95\x32\x82\x36\r\n");
  EXPECT_EQ(logid(), IsValidCodePage(54936) ? "店\xF0\xA0\x80\x80" : "<default>");
}

TEST_F(WindowsSettingsFile, FoundBesideTheProgramInAChineseFolder) {
  const std::filesystem::path program = scratch.path() / u8path("安装 程序");
  const std::filesystem::path work = scratch.path() / u8path("工作");
  std::filesystem::create_directories(program);
  std::filesystem::create_directories(work);
  std::filesystem::current_path(work);
  rt::set_program_directory(utf8(program));

  EXPECT_EQ(logid(), "<default>");
  write_file(program / "dbinstall.ini", "[database]\nlogid=beside\n");
  EXPECT_EQ(logid(), "beside");
  write_file(work / "dbinstall.ini", "[database]\nlogid=here\n");
  EXPECT_EQ(logid(), "here");
  EXPECT_EQ(rt::read_profile(utf8(program / "dbinstall.ini"), "database", "logid", "<default>"),
            "beside");
}

}  // namespace
