// The one mapping between window units and screen pixels, shared by every window: the classic
// dialog-unit mapping at the screen's logical DPI. At 96 DPI a unit is 7/32 of a pixel across
// and 1/4 of a pixel down, so the 3131 x 1980 main window is about 685 x 495 pixels.
#pragma once

#include <cmath>

namespace rt {

struct WindowUnits {
  double dpi_x = 96.0;
  double dpi_y = 96.0;

  int x_pixels(int units) const { return round(units * 7.0 / 32.0 * dpi_x / 96.0); }
  int y_pixels(int units) const { return round(units / 4.0 * dpi_y / 96.0); }
  int x_units(int pixels) const { return round(pixels * 32.0 / 7.0 * 96.0 / dpi_x); }
  int y_units(int pixels) const { return round(pixels * 4.0 * 96.0 / dpi_y); }

  // Lengths are taken between rounded edges, so that two controls that touch or overlap by
  // some units keep touching or overlapping on screen whatever the rounding.
  int x_length(int x, int width) const { return x_pixels(x + width) - x_pixels(x); }
  int y_length(int y, int height) const { return y_pixels(y + height) - y_pixels(y); }

  // Text sizes: the em height in pixels of a font of that many points.
  int font_pixels(int points) const { return round(points * dpi_y / 72.0); }

 private:
  static int round(double v) { return static_cast<int>(std::lround(v)); }
};

}  // namespace rt
