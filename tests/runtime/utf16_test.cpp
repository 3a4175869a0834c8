#include "runtime/utf16.h"

#include <gtest/gtest.h>

namespace {

using rt::utf16_to_utf8;
using rt::utf8_to_utf16;

TEST(RuntimeUtf16, RoundTripsChineseAndSupplementaryCharacters) {
  const std::string texts[] = {"", "abc", "单店", "连锁总部 chain", "é", "\xF0\x9D\x84\x9E"};
  for (const std::string& text : texts) EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(text)), text);
  EXPECT_EQ(utf8_to_utf16("单店"), u"单店");
  EXPECT_EQ(utf8_to_utf16("\xF0\x9D\x84\x9E"), u"\xD834\xDD1E");  // one surrogate pair
}

TEST(RuntimeUtf16, MalformedInputBecomesReplacementCharacters) {
  EXPECT_EQ(utf8_to_utf16("a\xFFz"), u"a\uFFFDz");
  EXPECT_EQ(utf8_to_utf16("\xE5\x8D"), u"\uFFFD");                         // cut short
  EXPECT_EQ(utf8_to_utf16("\xC0\xAF"), u"\uFFFD");                         // overlong '/'
  EXPECT_EQ(utf8_to_utf16("\xED\xA0\x80"), u"\uFFFD");                     // encoded surrogate
  EXPECT_EQ(utf16_to_utf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");  // lone surrogate
  EXPECT_EQ(utf16_to_utf8(u"\xDC00x"), "\xEF\xBF\xBDx");
}

}  // namespace
