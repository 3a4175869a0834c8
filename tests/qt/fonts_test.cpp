// The faces the windows ask for and what stands in for them: each in its own style where
// a face of that style is installed, else the sans face that shows every character.
#include <QFontInfo>
#include <QLabel>

#include "qt_fixture.h"
#include "runtime/qt/qt_fonts.h"

namespace {

TEST(QtFonts, EachDesignedFaceGetsALookAlikeOfItsStyleElseTheSansFace) {
  struct Case {
    const char* face;
    QStringList installed;
    const char* stand_in;
  };
  const QStringList debian = {"WenQuanYi Zen Hei", "AR PL UKai CN", "AR PL UMing CN"};
  const QStringList sans_only = {"Droid Sans Fallback", "WenQuanYi Zen Hei"};
  const QStringList windows = {"SimSun", "FangSong", "KaiTi", "LiSu", "Microsoft YaHei"};
  const Case cases[] = {
      {"宋体", debian, "AR PL UMing CN"},
      {"仿宋_GB2312", debian, "AR PL UKai CN"},
      {"隶书", debian, "AR PL UKai CN"},
      {"宋体", sans_only, "WenQuanYi Zen Hei"},
      {"仿宋_GB2312", sans_only, "WenQuanYi Zen Hei"},
      {"隶书", sans_only, "WenQuanYi Zen Hei"},
      {"宋体", windows, "SimSun"},
      {"仿宋_GB2312", windows, "FangSong"},
      {"隶书", windows, "LiSu"},
      {"宋体", {"宋体"}, "宋体"},
      {"隶书", {"Some Other CJK"}, "Some Other CJK"},
      {"宋体", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face) + " among " + c.installed.join(", ").toStdString());
    EXPECT_EQ(rt::stand_in_family(QString::fromUtf8(c.face), c.installed), c.stand_in);
  }
}

class QtFontsOnScreen : public QtUiTest {};

// scripts/setup.sh installs Debian's Ming and Kai faces beside the sans face.
TEST_F(QtFontsOnScreen, TheInstallerWindowDrawsEachTextInTheStyleOfItsFace) {
  sample::TestWindow w(sample::main_window());
  const std::pair<const char*, const char*> expected[] = {
      {"st_8", "AR PL UKai CN"},     // 隶书, the title
      {"st_4", "AR PL UKai CN"},     // 仿宋_GB2312, a label
      {"sle_sa", "AR PL UMing CN"},  // 宋体, a field
      {"st_info", "AR PL UMing CN"},
  };
  qt_operator::Script op;
  op.wait_for_window("w_main")
      .call([&] {
        for (auto [control, family] : expected)
          EXPECT_EQ(QFontInfo(widget(w, control)->font()).family(), family) << control;
      })
      .close_window();
  run(w, op);
}

}  // namespace
