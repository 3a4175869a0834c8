#include "runtime/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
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

  std::filesystem::remove(work / "dbinstall.ini");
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

// A settings file that is there but cannot be used gives the defaults to read_profile, and
// settings_file_problem() says why, so that the installer can refuse instead of silently
// using the defaults; only a missing file is no problem.
TEST(RuntimeProfile, UnusableFilesGiveTheDefaultAndTheirProblem) {
  using Kind = SettingsFileProblem::Kind;
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<Kind> problem;
  };
  const std::vector<Case> cases = {
      {"binary with NUL bytes",
       raw_bytes("\x7F"
                 "ELF\x02\x01\0\0[database]\nlogid=x\n"),
       Kind::NotText},
      {"one stray NUL byte", raw_bytes("[database]\ndatabasename=shop_b\0\n"), Kind::NotText},
      {"NUL inside the value", raw_bytes("[database]\nlogid=ab\0cd\n"), Kind::NotText},
      {"neither UTF-8 nor GB18030", "[database]\nlogid=\xFF\xFF\x80\n", Kind::Undecodable},
      {"empty: usable, every key missing", "", std::nullopt},
  };
  TempDir dir;
  const std::string file = (dir / "settings.ini").string();
  for (const Case& c : cases) {
    write_file(dir / "settings.ini", c.bytes);
    EXPECT_EQ(read_profile(file, "database", "logid", kDefault), kDefault) << c.name;
    auto problem = settings_file_problem(file);
    ASSERT_EQ(problem.has_value(), c.problem.has_value()) << c.name;
    if (problem) {
      EXPECT_EQ(problem->kind, *c.problem) << c.name;
      EXPECT_EQ(problem->path, file) << c.name;
    }
  }
  EXPECT_EQ(read_profile((dir / "missing.ini").string(), "database", "logid", kDefault), kDefault);
  EXPECT_FALSE(settings_file_problem((dir / "missing.ini").string()));

  EXPECT_EQ(read_profile(dir.path().string(), "database", "logid", kDefault), kDefault);
  auto folder = settings_file_problem(dir.path().string());
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->kind, Kind::NotAFile);

  if (!test::running_as_root()) {
    write_file(dir / "locked.ini", "[database]\nlogid=x\n");
    ::chmod((dir / "locked.ini").c_str(), 0);
    EXPECT_EQ(read_profile((dir / "locked.ini").string(), "database", "logid", kDefault), kDefault);
    auto locked = settings_file_problem((dir / "locked.ini").string());
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->kind, Kind::Unreadable);
    EXPECT_FALSE(locked->detail.empty());
  }
}

// A folder of the settings file's name in the current directory is the settings file: it is
// reported, not passed over for the file beside the program.
TEST(RuntimeProfile, AFolderInTheCurrentDirectoryHidesNoProblem) {
  TempDir dir;
  std::filesystem::create_directory(dir / "here");
  std::filesystem::create_directory(dir / "here" / "settings.ini");
  std::filesystem::create_directory(dir / "program");
  write_file(dir / "program" / "settings.ini", "[database]\nlogid=beside\n");
  set_program_directory((dir / "program").string());
  {
    ScopedCurrentDirectory cwd(dir / "here");
    EXPECT_EQ(read_profile("settings.ini", "database", "logid", kDefault), kDefault);
    auto problem = settings_file_problem("settings.ini");
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->kind, SettingsFileProblem::Kind::NotAFile);
  }
  set_program_directory("");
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
