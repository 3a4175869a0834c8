#include "runtime/qt/qt_widgets.h"

#include <qdrawutil.h>

#include <QButtonGroup>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcutEvent>
#include <algorithm>
#include <utility>
#include <vector>

namespace rt {

bool CommandButton::event(QEvent* event) {
  if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
    if (isEnabled()) click();
    return true;
  }
  return QPushButton::event(event);
}

bool WholeAreaRadioButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void WholeAreaRadioButton::keyPressEvent(QKeyEvent* event) {
  int step = 0;
  if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Right) step = 1;
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Left) step = -1;
  if (step == 0 || group() == nullptr || (event->modifiers() & ~Qt::KeypadModifier) != 0) {
    QRadioButton::keyPressEvent(event);
    return;
  }
  event->accept();
  std::vector<QAbstractButton*> order;
  for (QAbstractButton* b : group()->buttons())
    if (b == this || (b->isEnabled() && b->isVisibleTo(window()))) order.push_back(b);
  std::stable_sort(order.begin(), order.end(), [](QAbstractButton* a, QAbstractButton* b) {
    return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
  });
  const auto at = std::find(order.begin(), order.end(), this) - order.begin();
  const auto count = static_cast<std::ptrdiff_t>(order.size());
  QAbstractButton* next = order[static_cast<std::size_t>((at + step + count) % count)];
  if (next == this) return;
  next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  next->click();
}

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
