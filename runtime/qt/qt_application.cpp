#include "runtime/qt/qt_application.h"

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>
#include <thread>

#include "runtime/qt/app_icon.h"
#include "runtime/qt/first_paint_exit.h"
#include "runtime/qt/qt_ui.h"

namespace rt {

int run_with_qt(int argc, char** argv, const std::function<int(Ui&)>& start) {
  std::unique_ptr<QApplication> application;  // keeps a reference to argc while it lives
  if (QCoreApplication::instance() == nullptr) {
    // fontconfig reads its configuration and font caches, a fifth of the work before the
    // first paint, on a second thread while Qt loads its platform plug-in and connects to the
    // display; Qt's font database finds it done.
    std::thread fonts([] { FcInit(); });
    application = std::make_unique<QApplication>(argc, argv);
    fonts.join();
  }
  exit_after_first_paint_if_asked();
  QCoreApplication::setApplicationName(QStringLiteral("db_install_pos"));
  QCoreApplication::setApplicationVersion(QStringLiteral(DBINSTALL_VERSION));
  QApplication::setWindowIcon(application_icon());
  // Qt's own words (the boxes' buttons) in the system's language, as Windows' message boxes
  // show theirs: 确定, 是, 否 on a Chinese system.
  QTranslator qt_words;
  if (qt_words.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&qt_words);

  QtUi ui;
  return start(ui);
}

}  // namespace rt
