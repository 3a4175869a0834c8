#include "runtime/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "runtime/text_encoding.h"
#include "temp_files.h"

namespace rt {
namespace {

using test::ScopedCurrentDirectory;
using test::TempDir;
using test::write_file;

constexpr const char* kDefault = "<default>";

// A literal with its NUL bytes kept.
template <std::size_t N>
std::string raw_bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(RuntimeProfile, FindsKeysByWindowsRules) {
  const std::string settings =
      "; leading comment\n"
      "key_before=no section\n"
      "[Database]\n"
      "  DatabaseName  =  shop10  \n"
      "logid=\n"
      "databasename=second\n"
      "a line without equals\n"
      "quoted=\"  spaced  \"\n"
      "path=C:\\data=x\n"
      "[ other ]\n"
      ";logid=commented out\n"
      "logid=other\n"
      "[database]\n"
      "extra=from the repeated section\n";
  struct Case {
    const char* section;
    const char* key;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"database", "databasename", "shop10"},  // case, blanks, first match
      {"DATABASE", "LOGID", ""},               // an empty value is a value
      {"database", "missing", kDefault},
      {"nosuch", "logid", kDefault},
      {"other", "logid", "other"},  // comment skipped, section name trimmed
      {"database", "extra", "from the repeated section"},
      {"database", "key_before", kDefault},
      {"database", "a line without equals", kDefault},
      {"database", "quoted", "  spaced  "},
      {"database", "path", "C:\\data=x"},  // split at the first '='
  };
  TempDir dir;
  for (const std::string& text : {settings, with_crlf(settings)}) {
    write_file(dir / "dbinstall.ini", text);
    for (const Case& c : cases) {
      EXPECT_EQ(read_profile((dir / "dbinstall.ini").string(), c.section, c.key, kDefault),
                c.expected)
          << c.section << "/" << c.key;
    }
  }
}

TEST(RuntimeProfile, BareNameIsLookedUpInCurrentDirectoryThenBesideProgram) {
  TempDir work;
  TempDir program;
  set_program_directory(program.path().string());
  ScopedCurrentDirectory in_work(work.path());
  auto logid = [] { return read_profile("dbinstall.ini", "database", "logid", kDefault); };

  EXPECT_EQ(logid(), kDefault);

  write_file(program / "dbinstall.ini", "[database]\nlogid=beside\n");
  EXPECT_EQ(logid(), "beside");

  write_file(work / "dbinstall.ini", "[database]\nlogid=here\n");
  EXPECT_EQ(logid(), "here");
  // A path with a directory is taken as it stands.
  EXPECT_EQ(read_profile((program / "dbinstall.ini").string(), "database", "logid", kDefault),
            "beside");

  // A folder of that name is no settings file: the one beside the program is read.
  std::filesystem::remove(work / "dbinstall.ini");
  std::filesystem::create_directory(work / "dbinstall.ini");
  EXPECT_EQ(logid(), "beside");
  std::filesystem::remove(program / "dbinstall.ini");
  EXPECT_EQ(logid(), kDefault);
  set_program_directory("");
}

TEST(RuntimeProfile, DecodesUtf8AndGb18030ToUtf8) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  const std::string value = "店铺\xF0\xA0\x80\x80";  // U+20000 needs four GB18030 bytes
  const std::string gb18030 = "\xB5\xEA\xC6\xCC\x95\x32\x82\x36";
  const std::vector<Case> cases = {
      {"utf-8", "[database]\nlogid=" + value + "\n", value},
      {"utf-8 with BOM", "\xEF\xBB\xBF[database]\nlogid=" + value + "\n", value},
      {"gb18030", "[database]\nlogid=" + gb18030 + "\n", value},
      {"utf-16le with BOM",
       raw_bytes("\xFF\xFE[\0d\0a\0t\0a\0b\0a\0s\0e\0]\0\n\0l\0o\0g\0i\0d\0=\0\x97\x5E\xFA\x94"),
       "店铺"},
  };
  ASSERT_FALSE(is_valid_utf8(gb18030));
  TempDir dir;
  for (const Case& c : cases) {
    write_file(dir / "settings.ini", c.bytes);
    EXPECT_EQ(read_profile((dir / "settings.ini").string(), "database", "logid", kDefault),
              c.expected)
        << c.name;
  }
}

TEST(RuntimeProfile, UnusableFilesGiveTheDefault) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"binary with NUL bytes", raw_bytes("\x7F"
                                          "ELF\x02\x01\0\0[database]\nlogid=x\n")},
      {"NUL inside the value", raw_bytes("[database]\nlogid=ab\0cd\n")},
      {"neither UTF-8 nor GB18030", "[database]\nlogid=\xFF\xFF\x80\n"},
      {"empty", ""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    write_file(dir / "settings.ini", c.bytes);
    EXPECT_EQ(read_profile((dir / "settings.ini").string(), "database", "logid", kDefault),
              kDefault)
        << c.name;
  }
  EXPECT_EQ(read_profile((dir / "missing.ini").string(), "database", "logid", kDefault), kDefault);
  EXPECT_EQ(read_profile(dir.path().string(), "database", "logid", kDefault), kDefault);

  if (!test::running_as_root()) {
    write_file(dir / "locked.ini", "[database]\nlogid=x\n");
    ::chmod((dir / "locked.ini").c_str(), 0);
    EXPECT_EQ(read_profile((dir / "locked.ini").string(), "database", "logid", kDefault), kDefault);
  }
}

TEST(RuntimeProfile, LongValueComesBackWhole) {
  std::string value;
  for (int i = 0; i < 10000; ++i) value += static_cast<char>('a' + i % 26);
  value += "店";
  TempDir dir;
  write_file(dir / "long.ini", "[database]\nlogid=" + value + "\nnext=1\n");
  EXPECT_EQ(read_profile((dir / "long.ini").string(), "database", "logid", kDefault), value);
  EXPECT_EQ(read_profile((dir / "long.ini").string(), "database", "next", kDefault), "1");
}

}  // namespace
}  // namespace rt
