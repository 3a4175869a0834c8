// The progress fill behind a control's text: where it is drawn, and that the control itself
// keeps its text.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

#include "runtime/qt/qt_progress.h"

namespace {

QImage drawn(QWidget& widget) { return widget.grab().toImage(); }

// The fill darkens the light background; the text stays in the middle.
bool filled_at(const QImage& image, int x) {
  const QColor background(0xC0, 0xE0, 0xFF);
  return image.pixelColor(x, image.height() - 4) != background;
}

TEST(QtProgress, FillsFromTheLeftBehindTheTextAndClears) {
  QLabel label(QString::fromUtf8("装载系统模板数据库..."));
  label.setFrameStyle(QFrame::Box | QFrame::Plain);
  label.setAlignment(Qt::AlignCenter);
  QPalette palette = label.palette();
  palette.setColor(QPalette::Window, QColor(0xC0, 0xE0, 0xFF));
  label.setPalette(palette);
  label.setAutoFillBackground(true);
  label.resize(400, 30);

  rt::show_progress(&label, 40);
  EXPECT_EQ(rt::shown_progress(&label), 40);
  QImage image = drawn(label);
  EXPECT_TRUE(filled_at(image, 20));
  EXPECT_TRUE(filled_at(image, 150));
  EXPECT_FALSE(filled_at(image, 250));
  EXPECT_EQ(label.text(), QString::fromUtf8("装载系统模板数据库..."));

  rt::show_progress(&label, 100);
  EXPECT_TRUE(filled_at(drawn(label), 300));

  rt::show_progress(&label, -1);
  EXPECT_EQ(rt::shown_progress(&label), -1);
  EXPECT_FALSE(filled_at(drawn(label), 20));
  EXPECT_EQ(label.text(), QString::fromUtf8("装载系统模板数据库..."));
}

}  // namespace
