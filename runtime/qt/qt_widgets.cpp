#include "runtime/qt/qt_widgets.h"

#include <qdrawutil.h>

#include <QPainter>
#include <QShortcutEvent>

namespace rt {

bool CommandButton::event(QEvent* event) {
  if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
    if (isEnabled()) click();
    return true;
  }
  return QPushButton::event(event);
}

bool WholeAreaRadioButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void GroupBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QFontMetrics fm(font());
  const int caption_height = title().isEmpty() ? 0 : fm.height();
  const QRect frame = rect().adjusted(0, caption_height / 2, 0, 0);
  qDrawShadeRect(&painter, frame, palette(), /*sunken=*/true, /*lineWidth=*/1);
  if (caption_height == 0) return;
  const QRect caption(8, 0, fm.horizontalAdvance(title()) + 4, caption_height);
  painter.fillRect(caption, palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(caption, Qt::AlignCenter, title());
}

}  // namespace rt
