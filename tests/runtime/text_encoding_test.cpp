#include "runtime/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rt {
namespace {

TEST(RuntimeTextEncoding, RecognisesWellFormedUtf8) {
  struct Case {
    std::string text;
    bool valid;
  };
  for (const Case& c : std::vector<Case>{{"plain", true},
                                         {"店铺\xF0\xA0\x80\x80", true},
                                         {"\xC0\xAF", false},          // overlong '/'
                                         {"\xE0\x80\xAF", false},      // overlong
                                         {"\xED\xA0\x80", false},      // surrogate
                                         {"\xF4\x90\x80\x80", false},  // past U+10FFFF
                                         {"\xE5\xBA", false},          // cut short
                                         {"\x80", false}}) {
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
  }
}

TEST(RuntimeTextEncoding, UndecodableBytesGiveNothing) {
  EXPECT_FALSE(decode_text_file("\xFF\xFE\x41").has_value());  // odd UTF-16 length
  EXPECT_FALSE(decode_text_file("abc\x80").has_value());       // 0x80 is no GB18030 byte
  EXPECT_EQ(decode_text_file("\xEF\xBB\xBF").value(), "");
}

}  // namespace
}  // namespace rt
