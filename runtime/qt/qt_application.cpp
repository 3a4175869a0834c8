#include "runtime/qt/qt_application.h"

#include <QApplication>
#include <memory>

#include "runtime/qt/app_icon.h"
#include "runtime/qt/first_paint_exit.h"
#include "runtime/qt/qt_ui.h"

namespace rt {

int run_with_qt(int argc, char** argv, const std::function<int(Ui&)>& start) {
  std::unique_ptr<QApplication> application;  // keeps a reference to argc while it lives
  if (QCoreApplication::instance() == nullptr)
    application = std::make_unique<QApplication>(argc, argv);
  exit_after_first_paint_if_asked();
  QCoreApplication::setApplicationName(QStringLiteral("db_install_pos"));
  QCoreApplication::setApplicationVersion(QStringLiteral(DBINSTALL_VERSION));
  QApplication::setWindowIcon(application_icon());

  QtUi ui;
  return start(ui);
}

}  // namespace rt
