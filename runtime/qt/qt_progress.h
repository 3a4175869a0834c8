// How far a long operation has come, drawn as a fill behind a control's text: the control
// keeps its text, colours and frame, and the fill grows from the left.
#pragma once

#include <QWidget>

namespace rt {

// Shows `percent` (0 to 100) on `widget`; a negative value removes the fill.
void show_progress(QWidget* widget, int percent);

// The percentage shown on `widget`, or -1 when none is (for tests).
int shown_progress(const QWidget* widget);

}  // namespace rt
