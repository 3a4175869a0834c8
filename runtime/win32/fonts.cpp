#include "runtime/win32/fonts.h"

#include <algorithm>
#include <vector>

#include "runtime/win32/wide_text.h"

namespace rt::win32 {

namespace {

// Faces that look most like each designed face, best first, under their Chinese and English
// names.
std::vector<std::wstring> look_alikes(std::wstring_view face) {
  if (face == L"宋体") return {L"SimSun", L"新宋体", L"NSimSun"};
  if (face == L"仿宋_GB2312")
    return {L"FangSong_GB2312", L"仿宋", L"FangSong", L"华文仿宋", L"STFangsong"};
  if (face == L"隶书") return {L"LiSu", L"华文隶书", L"STLiti", L"楷体", L"KaiTi"};
  return {};
}

int CALLBACK note_found(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one is enough
}

bool installed(std::wstring_view face) {
  if (face.empty() || face.size() >= LF_FACESIZE) return false;
  LOGFONTW wanted{};
  wanted.lfCharSet = GB2312_CHARSET;
  std::copy(face.begin(), face.end(), wanted.lfFaceName);
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(screen, &wanted, note_found, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

}  // namespace

std::wstring face_to_ask_for(std::wstring_view designed_face) {
  if (installed(designed_face)) return std::wstring(designed_face);
  for (const std::wstring& candidate : look_alikes(designed_face))
    if (installed(candidate)) return candidate;
  return std::wstring(designed_face);
}

LOGFONTW logical_font(const FontDesign& design, const WindowUnits& units) {
  LOGFONTW font{};
  font.lfHeight = -std::max(1, units.font_pixels(design.points));  // the em height
  font.lfWeight = std::clamp(design.weight, 1, 1000);
  font.lfCharSet = GB2312_CHARSET;
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = VARIABLE_PITCH | FF_DONTCARE;
  const std::wstring face = face_to_ask_for(wide(design.face));
  std::copy_n(face.begin(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1), font.lfFaceName);
  return font;
}

Fonts::~Fonts() {
  for (auto& [key, font] : fonts_) DeleteObject(font);
}

HFONT Fonts::font(const FontDesign& design, const WindowUnits& units) {
  const auto key = std::make_tuple(design.face, units.font_pixels(design.points), design.weight);
  auto [it, inserted] = fonts_.try_emplace(key, nullptr);
  if (inserted) {
    const LOGFONTW logical = logical_font(design, units);
    it->second = CreateFontIndirectW(&logical);
  }
  return it->second;
}

}  // namespace rt::win32
