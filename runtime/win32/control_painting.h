// What the native controls do not draw as declared: a progress fill behind a static text, a
// group box filled in its own colour with its frame along its edges, and the declared text
// colour of a radio button under a visual style (which would use the style's own colour).
#pragma once

#include <windows.h>
// after windows.h, which it builds on
#include <commctrl.h>

#include "runtime/win32/colours.h"
#include "runtime/win32/win32_control.h"

namespace rt::win32 {

// The colour of the progress fill on a background: a shade of the background towards the
// text colour, so the text stays readable on both parts.
COLORREF progress_fill(COLORREF background, COLORREF text);

// Paints a static text whose control shows a progress: background, the fill from the left
// over `progress` percent of the width, then the text as the static control lays it out.
void paint_static_with_progress(HWND hwnd, const Win32Control& control, Brushes& brushes);

// Paints a group box: its background over the whole box, the frame along its edges (lowered
// by half a line where it has a caption, which sits on the frame).
void paint_group_box(HWND hwnd, const Win32Control& control, Brushes& brushes);

// The custom-draw answer for a radio button: under a visual style it is drawn here in its
// declared colours; without one the classic drawing already uses them.
LRESULT draw_radio_button(const NMCUSTOMDRAW& draw, const Win32Control& control, Brushes& brushes);

}  // namespace rt::win32
