#include "runtime/qt/app_icon.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>

namespace rt {

QIcon application_icon() {
  // Once the program has set it, its windows and message boxes share the decoded images.
  if (const QIcon set = QGuiApplication::windowIcon(); !set.isNull()) return set;
  QIcon icon;
  for (int size : {16, 32, 48, 64}) {
    // Read as PNG outright: left to detect the format, the image reader loads every image
    // format plug-in on the machine (and libjpeg) to ask each of them first.
    QImageReader reader(QStringLiteral(":/icons/db_install_pos_%1.png").arg(size), "png");
    reader.setAutoDetectImageFormat(false);
    icon.addPixmap(QPixmap::fromImage(reader.read()));
  }
  return icon;
}

}  // namespace rt
