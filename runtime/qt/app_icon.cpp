#include "runtime/qt/app_icon.h"

namespace rt {

QIcon application_icon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64})
    icon.addFile(QStringLiteral(":/icons/db_install_pos_%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace rt
