#include "runtime/qt/first_paint_exit.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

namespace rt {
namespace {

// Ends the process without tearing anything down: what is timed is the start-up alone.
[[noreturn]] void exit_now() {
  // A round trip: the display server has handled every request up to here, the picture
  // included.
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 != nullptr && x11->connection() != nullptr) {
    xcb_connection_t* connection = x11->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  }
  std::_Exit(0);
}

// A window's paint event comes first in the pass that paints it and its children; the pass
// then hands the picture to the display, and only then does the event loop reach the timer.
class FirstPaintExit : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
      QTimer::singleShot(0, [] { exit_now(); });
      qApp->removeEventFilter(this);
    }
    return false;
  }
};

}  // namespace

void exit_after_first_paint_if_asked() {
  if (std::getenv("DBINSTALL_EXIT_AFTER_FIRST_PAINT") == nullptr || qApp == nullptr) return;
  qApp->installEventFilter(new FirstPaintExit(qApp));
}

}  // namespace rt
