#include "ui/main/sql_text.h"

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
    EXPECT_EQ(ui::sql_identifier(c.name), c.identifier);
    EXPECT_EQ(ui::sql_name_argument(c.name), c.argument);
  }
  EXPECT_EQ(ui::sql_quoted_content("D:\\it's"), "D:\\it''s");
  EXPECT_EQ(ui::sql_quoted_content("''"), "''''");
}

}  // namespace
