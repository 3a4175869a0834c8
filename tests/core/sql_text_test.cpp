#include "install/sql_text.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
  const char* name;
  const char* identifier;
  const char* argument;
};

TEST(SqlText, OrdinaryNamesStandAsTheyAreAndOthersAreQuoted) {
  const NameCase cases[] = {
      {"verava9", "verava9", "verava9"},
      {"_shop#1$", "_shop#1$", "_shop#1$"},
      {"门店库", "门店库", "门店库"},
      {"my db", "[my db]", "N'my db'"},
      {"a]b", "[a]]b]", "N'a]b'"},
      {"o'brien", "[o'brien]", "N'o''brien'"},
      {"x;drop database master--", "[x;drop database master--]", "N'x;drop database master--'"},
      {"9shop", "[9shop]", "N'9shop'"},
      {"select", "[select]", "N'select'"},
      {"", "[]", "N''"},
      {"@p", "[@p]", "N'@p'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(install::sql_identifier(c.name), c.identifier);
    EXPECT_EQ(install::sql_name_argument(c.name), c.argument);
  }
  EXPECT_EQ(install::sql_quoted_content("D:\\it's"), "D:\\it''s");
}

// Letters and digits beyond ASCII are those of Unicode 3.2, as the server's rules say; any
// other character, or one whose kind is in doubt, makes the name quoted.
TEST(SqlText, NamesBeyondAsciiStandBareOnlyWithLettersAndDigits) {
  const std::pair<std::string, bool> cases[] = {
      {"门店库", true},        {"門市資料", true},
      {"店1号", true},         {"Ａ店１", true},  // full-width letter and digit
      {"_门店", true},         {"ßtraße", true},
      {"\U00020000库", true},   // an ideograph beyond the 16-bit range (Unicode 3.1)
      {"门店\u3000库", false},  // ideographic space
      {"门店（一）", false},    // full-width brackets
      {"门店，总部", false},    // full-width comma
      {"门店、总部", false},    // ideographic comma
      {"cafe\u0301", false},    // a combining mark
      {"店·铺", false},         // middle dot
      {"１店", false},          // a digit first
      {"@店", false},          {"〇号", false},  // a number, not a letter
      {"\U0002A700库", false},                   // an ideograph newer than Unicode 3.2: in doubt
      {"门店\xff", false},                       // not UTF-8
  };
  for (const auto& [name, bare] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(install::is_regular_identifier(name), bare);
    EXPECT_EQ(install::sql_identifier(name), bare ? name : "[" + name + "]");
    EXPECT_EQ(install::sql_name_argument(name), bare ? name : "N'" + name + "'");
  }
  // At most 128 characters, as the server counts them (UTF-16 units).
  std::string chinese;
  for (int i = 0; i < 128; ++i) chinese += "门";
  EXPECT_TRUE(install::is_regular_identifier(chinese));
  EXPECT_FALSE(install::is_regular_identifier(chinese + "门"));
  std::string wide;
  for (int i = 0; i < 64; ++i) wide += "\U00020000";
  EXPECT_TRUE(install::is_regular_identifier(wide));
  EXPECT_FALSE(install::is_regular_identifier(wide + "门"));
  EXPECT_EQ(install::sql_quoted_content("''"), "''''");
}

}  // namespace
