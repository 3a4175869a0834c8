// Window titles as the X window manager reads them.
#pragma once

#include <QWidget>

namespace rt {

// Qt hands the window manager the program's name ("db_install_pos") for a window whose title
// is empty. An untitled box or dialog must show no name at all, as on Windows: this writes
// the empty title into the window's X properties itself. Call it after every change of the
// title; it does nothing to a titled window or away from X11.
void keep_empty_title_empty(QWidget& window);

}  // namespace rt
