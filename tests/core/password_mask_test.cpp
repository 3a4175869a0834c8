// The passwords masked where they stand as whole words, the line kept around them.
#include "install/password_mask.h"

#include <gtest/gtest.h>

namespace {

struct MaskCase {
  const char* name;
  std::vector<std::string> passwords;
  std::string text, masked;
};
void PrintTo(const MaskCase& c, std::ostream* out) { *out << c.name; }

class PasswordMasks : public ::testing::TestWithParam<MaskCase> {};

TEST_P(PasswordMasks, MaskWholeWordsOnly) {
  EXPECT_EQ(install::PasswordMask(GetParam().passwords)(GetParam().text), GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordMasks,
    ::testing::Values(
        MaskCase{"CommonWordInsideOthersStays",
                 {"sa"},
                 "dbo.sp_addsrvrolemember N'sa', sysadmin -- sa_password sa",
                 "dbo.sp_addsrvrolemember N'******', sysadmin -- sa_password ******"},
        MaskCase{"ServerMessageKeepsItsLine",
                 {"for"},
                 "Login failed for user 'sa'. for-for",
                 "Login failed ****** user 'sa'. ******-******"},
        MaskCase{"AsItStandsBetweenQuotes",
                 {"it's"},
                 "sp_addlogin 'x','it''s' -- it's",
                 "sp_addlogin 'x','******' -- ******"},
        MaskCase{"NextToChineseText", {"abc"}, "密码abc错误", "密码******错误"},
        MaskCase{"PunctuationAtItsEdges", {"!pw!"}, "a!pw!b x!pw!", "a******b x******"},
        MaskCase{"WordCharacterInsideAPunctuatedPassword",
                 {"p@ss"},
                 "xp@ss p@ssy p@ss",
                 "xp@ss p@ssy ******"},
        MaskCase{"LongerPasswordMaskedWhole", {"cd", "ab cd"}, "ab cd, cd", "******, ******"},
        MaskCase{"NonAsciiPassword", {"密码"}, "的密码的", "的******的"},
        MaskCase{"EmptyPasswordMasksNothing", {"", "x"}, "a x b", "a ****** b"},
        MaskCase{"AtBothEnds", {"pw"}, "pw", "******"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
