#include "runtime/strings.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace rt {
namespace {

TEST(RuntimeStrings, FillRepeatsWholeCharacters) {
  EXPECT_EQ(blank_string(3), "   ");
  EXPECT_EQ(blank_string(0), "");
  struct Case {
    const char* chars;
    std::size_t n;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{{"ab", 5, "ababa"},
                                         {" ", 4, "    "},
                                         {"中文", 3, "中文中"},  // cut by characters, not bytes
                                         {"a店", 4, "a店a店"},
                                         {"", 3, ""},
                                         {"ab", 0, ""}}) {
    EXPECT_EQ(fill_string(c.chars, c.n), c.expected) << c.chars << " " << c.n;
  }
  EXPECT_EQ(fill_string(" ", 1024).size(), 1024u);
}

TEST(RuntimeStrings, FindCountsCharacters) {
  struct Case {
    const char* text;
    const char* part;
    std::size_t expected;
  };
  for (const Case& c : std::vector<Case>{{"D:\\data", ":", 2},
                                         {"数据:\\data", ":", 3},
                                         {"店铺数据库", "数据", 3},
                                         {"aXbX", "X", 2},
                                         {"abc", "abc", 1},
                                         {"abc", "d", 0},
                                         {"abc", "", 0},
                                         {"", ":", 0},
                                         {"Ab", "a", 0}}) {
    EXPECT_EQ(find_text(c.text, c.part), c.expected) << c.text << " / " << c.part;
  }
}

TEST(RuntimeStrings, TrimCutsSpacesOnly) {
  struct Case {
    const char* text;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{{"  a b  ", "a b"},
                                         {"     ", ""},
                                         {"", ""},
                                         {"\tname\r\n", "\tname\r\n"},
                                         {" 　全角 ", "　全角"}}) {  // U+3000 is no blank here
    EXPECT_EQ(trim_text(c.text), c.expected) << c.text;
  }
}

TEST(RuntimeStrings, FormatValueFollowsThePicture) {
  struct Case {
    long long number;
    const char* picture;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{
           {7, "0000", "0007"},
           {0, "0000", "0000"},
           {9999, "0000", "9999"},
           {12345, "0000", "12345"},  // never loses digits
           {-7, "0000", "-0007"},
           {1234567, "#,##0", "1,234,567"},
           {12, "#,##0", "12"},
           {1234, "#,#", "1,234"},
           {0, "#,##0", "0"},
           {0, "####", ""},
           {5, "0.00", "5.00"},
           {5, "0.##", "5"},
           {42, "Nr 000", "Nr 042"},
           {1234, "00-00", "12-34"},
           {5, "abc", "abc5"},
           {5, "", "5"},
           {-3, "0;(0)", "(3)"},
           {0, "0;(0);zero", "zero"},
           {LLONG_MIN, "0", "-9223372036854775808"},
           {LLONG_MAX, "#,##0", "9,223,372,036,854,775,807"},
           {5, ";;", "5"},
           {5, ",,.,#", ",,5,"},
       }) {
    EXPECT_EQ(format_value(c.number, c.picture), c.expected) << c.number << " " << c.picture;
  }
}

}  // namespace
}  // namespace rt
