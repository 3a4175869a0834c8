// Start-up timing. With DBINSTALL_EXIT_AFTER_FIRST_PAINT set in the environment, the program
// ends as soon as its first window has been painted and the picture has reached the display
// server. scripts/bench.sh times the installer and a bare Qt window (bench/bare_window.cpp)
// this same way; without the variable nothing changes.
#pragma once

namespace rt {

// Call once the QApplication exists.
void exit_after_first_paint_if_asked();

}  // namespace rt
