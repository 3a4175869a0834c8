#include "runtime/qt/qt_fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <algorithm>

namespace rt {

namespace {

// Faces that look most like each designed face, best first: the Windows faces and their
// usual replacements on other systems, then Debian's: the Ming (Song) face of
// fonts-arphic-uming for the Song style, the Kai face of fonts-arphic-ukai for the
// brush-drawn styles (FangSong and Li are closer to Kai than to any sans face).
QStringList look_alikes(const QString& face) {
  if (face == QStringLiteral("宋体"))
    return {"SimSun", "NSimSun", "Noto Serif CJK SC", "Source Han Serif SC", "AR PL UMing CN"};
  if (face == QStringLiteral("仿宋_GB2312"))
    return {"FangSong_GB2312", "仿宋", "FangSong", "STFangsong", "KaiTi", "AR PL UKai CN"};
  if (face == QStringLiteral("隶书")) return {"LiSu", "STLiti", "KaiTi", "AR PL UKai CN"};
  return {};
}

// Any of these shows every character of the windows' texts.
const QStringList& general_chinese_faces() {
  static const QStringList faces = {"WenQuanYi Zen Hei",
                                    "Noto Sans CJK SC",
                                    "Source Han Sans SC",
                                    "WenQuanYi Micro Hei",
                                    "SimSun",
                                    "NSimSun",
                                    "FangSong",
                                    "KaiTi",
                                    "LiSu",
                                    "Droid Sans Fallback"};
  return faces;
}

}  // namespace

QString stand_in_family(const QString& face, const QStringList& installed) {
  for (const auto& candidate : QStringList{face} + look_alikes(face) + general_chinese_faces())
    if (installed.contains(candidate, Qt::CaseInsensitive)) return candidate;
  return installed.isEmpty() ? QString() : installed.front();
}

QString installed_family_for(const QString& face) {
  return stand_in_family(face, QFontDatabase::families(QFontDatabase::SimplifiedChinese));
}

QFont qt_font(const FontDesign& design, const WindowUnits& units) {
  const QString face = QString::fromStdString(design.face);
  const QString stand_in = installed_family_for(face);
  // A designed face that is not installed is not named at all: Qt would look it up for every
  // script of every text, miss, and ask fontconfig for a fallback list each time before it
  // reached the stand-in (a sixth of the work before the first paint). The stand-in draws
  // the same either way; characters it lacks still come from fontconfig's fallbacks.
  QStringList families{face};
  // (QFontDatabase::hasFamily would ask fontconfig for every font's localised names.)
  if (!QFontDatabase::families().contains(face, Qt::CaseInsensitive) && !stand_in.isEmpty())
    families = QStringList{stand_in};
  else if (!stand_in.isEmpty() && stand_in != face)
    families.append(stand_in);

  QFont font;
  font.setFamilies(families);
  font.setPixelSize(std::max(1, units.font_pixels(design.points)));
  font.setWeight(static_cast<QFont::Weight>(std::clamp(design.weight, 1, 1000)));
  return font;
}

}  // namespace rt
