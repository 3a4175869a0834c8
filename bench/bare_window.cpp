// The floor of the start-up figures: a bare Qt window with one label, started and timed the
// way the installer is (rt::exit_after_first_paint_if_asked, at the same point).
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "runtime/qt/first_paint_exit.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  rt::exit_after_first_paint_if_asked();
  QWidget window;
  QLabel label(QStringLiteral("KorvaneV10"), &window);
  window.show();
  return QApplication::exec();
}
