// Windows are declared as data: a window is a table of its controls in creation order,
// each with the properties a backend needs to render it. Positions and sizes are in
// window units (the same units in every window), text sizes in points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rt {

enum class ControlKind {
  StaticText,
  SingleLineEdit,
  MultiLineEdit,
  CommandButton,
  RadioButton,
  GroupBox
};

struct Colour {
  enum class Kind { Rgb, WindowText, WindowBackground, InactiveBorder, ButtonFace };
  Kind kind = Kind::ButtonFace;
  std::uint8_t red = 0, green = 0, blue = 0;

  static constexpr Colour rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return Colour{Kind::Rgb, r, g, b};
  }
  static constexpr Colour system(Kind k) { return Colour{k, 0, 0, 0}; }
  friend bool operator==(const Colour&, const Colour&) = default;
};

namespace colours {
inline constexpr Colour light_grey = Colour::rgb(206, 207, 206);
inline constexpr Colour light_blue = Colour::rgb(166, 202, 240);
inline constexpr Colour blue = Colour::rgb(0, 0, 255);
inline constexpr Colour white = Colour::rgb(255, 255, 255);
inline constexpr Colour red = Colour::rgb(255, 0, 0);
inline constexpr Colour dark_grey = Colour::rgb(79, 79, 79);
inline constexpr Colour window_text = Colour::system(Colour::Kind::WindowText);
inline constexpr Colour window_background = Colour::system(Colour::Kind::WindowBackground);
inline constexpr Colour inactive_border = Colour::system(Colour::Kind::InactiveBorder);
inline constexpr Colour button_face = Colour::system(Colour::Kind::ButtonFace);
}  // namespace colours

// Every font is asked for in the GB2312 (Simplified Chinese) character set.
struct FontDesign {
  std::string face = "宋体";
  int points = 9;
  int weight = 400;
};

enum class Alignment { Left, Centre, Right };
enum class Border { None, Box, Lowered3D };

struct ControlDesign {
  std::string name;
  ControlKind kind = ControlKind::StaticText;
  int x = 0, y = 0, width = 0, height = 0;
  std::string text;   // caption or initial text; "&" marks a mnemonic in button captions
  int tab_order = 0;  // 0 keeps the control out of the Tab sequence
  FontDesign font;
  Colour text_colour = colours::window_text;
  Colour background = colours::button_face;
  Alignment alignment = Alignment::Left;
  Border border = Border::None;
  bool checked = false;      // radio buttons
  bool password = false;     // single-line edits: mask every character
  bool scroll_bars = false;  // multi-line edits: horizontal and vertical
  bool enabled = true;
  bool visible = true;
};

struct WindowDesign {
  std::string name;
  std::string title;
  int width = 0, height = 0;
  bool title_bar = true;
  bool control_menu = true;  // system menu and close box
  bool border = true;
  Colour background = colours::light_grey;
  std::vector<ControlDesign> controls;  // creation order: also stacking order, first on top

  const ControlDesign* find(std::string_view control) const {
    for (const auto& c : controls)
      if (c.name == control) return &c;
    return nullptr;
  }
};

}  // namespace rt
