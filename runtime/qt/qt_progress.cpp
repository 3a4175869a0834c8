#include "runtime/qt/qt_progress.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <algorithm>

namespace rt {

namespace {

constexpr const char* kFillName = "dbinstall_progress_fill";

// Paints the fill when the widget is about to paint: after its background, before its text.
class ProgressFill : public QObject {
 public:
  explicit ProgressFill(QWidget* widget) : QObject(widget), widget_(widget) {
    setObjectName(kFillName);
    widget->installEventFilter(this);
  }

  int percent() const { return percent_; }
  void set_percent(int percent) {
    percent_ = std::clamp(percent, 0, 100);
    widget_->update();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_ && event->type() == QEvent::Paint) paint();
    return false;  // the widget still paints its frame and text on top
  }

 private:
  void paint() {
    const auto* frame = qobject_cast<const QFrame*>(widget_);
    const QRect area = frame != nullptr ? frame->contentsRect() : widget_->rect();
    const int filled = area.width() * percent_ / 100;
    QPainter painter(widget_);
    QColor colour = widget_->palette().color(QPalette::Highlight);
    colour.setAlpha(90);
    painter.fillRect(QRect(area.left(), area.top(), filled, area.height()), colour);
    // The figure at the right end, smaller, on the text's line and in its colour, where
    // the text leaves room.
    QFont font = widget_->font();
    if (font.pointSizeF() > 0) {
      font.setPointSizeF(font.pointSizeF() * 0.8);
    } else if (font.pixelSize() > 0) {
      font.setPixelSize(std::max(1, font.pixelSize() * 4 / 5));
    }
    const QString figure = QString::number(percent_) + QLatin1Char('%');
    QRect figure_area = area.adjusted(0, 0, -4, 0);
    const Qt::Alignment vertical = vertical_alignment();
    if (vertical & Qt::AlignTop) {  // on the baseline of the text's first line
      figure_area.setTop(area.top() + widget_->fontMetrics().ascent() -
                         QFontMetrics(font).ascent());
    }
    const int figure_left = figure_area.right() - QFontMetrics(font).horizontalAdvance(figure);
    if (text_right(area) + 8 < figure_left) {
      painter.setFont(font);
      painter.setPen(widget_->palette().color(QPalette::WindowText));
      painter.drawText(figure_area, Qt::AlignRight | vertical, figure);
    }
  }

  Qt::Alignment vertical_alignment() const {
    const auto* label = qobject_cast<const QLabel*>(widget_);
    const Qt::Alignment vertical =
        label != nullptr ? label->alignment() & Qt::AlignVertical_Mask : Qt::Alignment();
    return vertical ? vertical : Qt::AlignVCenter;
  }

  // Where a label's own text ends on its first line.
  int text_right(const QRect& area) const {
    const auto* label = qobject_cast<const QLabel*>(widget_);
    if (label == nullptr) return area.left();
    const int width = std::min(label->fontMetrics().horizontalAdvance(label->text()), area.width());
    if (label->alignment() & Qt::AlignHCenter) return area.center().x() + width / 2;
    if (label->alignment() & Qt::AlignRight) return area.right();
    return area.left() + width;
  }

  QWidget* widget_;
  int percent_ = 0;
};

ProgressFill* fill_of(const QWidget* widget) {
  return widget->findChild<ProgressFill*>(kFillName, Qt::FindDirectChildrenOnly);
}

}  // namespace

void show_progress(QWidget* widget, int percent) {
  if (widget == nullptr) return;
  ProgressFill* fill = fill_of(widget);
  if (percent < 0) {
    delete fill;  // its destruction removes the event filter
    widget->update();
    return;
  }
  if (fill == nullptr) fill = new ProgressFill(widget);
  fill->set_percent(percent);
}

int shown_progress(const QWidget* widget) {
  const ProgressFill* fill = widget != nullptr ? fill_of(widget) : nullptr;
  return fill != nullptr ? fill->percent() : -1;
}

}  // namespace rt
