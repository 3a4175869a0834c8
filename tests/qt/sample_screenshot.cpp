// Shows the sample installer window with the check-code dialog over it and saves what they
// draw: <out-dir>/w_main.png and <out-dir>/w_input_check_num.png. With a hold time in
// milliseconds both stay on screen that long after the pictures are taken (time for a
// screenshot of the whole screen).
//   qt_sample_screenshot <out-dir> [hold-ms]
#include <QApplication>
#include <QDialog>
#include <QPixmap>
#include <QTimer>
#include <cstdlib>
#include <iostream>

#include "runtime/qt/qt_application.h"
#include "runtime/qt/qt_ui.h"
#include "tests/common/sample_windows.h"

namespace {

bool save(rt::QtUi& ui, const rt::Window& window, const QString& directory) {
  const QString file = directory + "/" + QString::fromStdString(window.design().name) + ".png";
  const bool saved = ui.dialog(window)->grab().save(file);
  std::cout << (saved ? "saved " : "could not save ") << file.toStdString() << "\n";
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: qt_sample_screenshot <out-dir> [hold-ms]\n";
    return 2;
  }
  const QString directory = QString::fromLocal8Bit(argv[1]);
  const int hold = argc > 2 ? std::atoi(argv[2]) : 0;

  return rt::run_with_qt(argc, argv, [&](rt::Ui& service) {
    auto& ui = static_cast<rt::QtUi&>(service);
    sample::TestWindow main(sample::main_window());
    sample::TestWindow check(sample::check_dialog());
    bool saved = true;

    main.on_open = [&] {
      ui.set_title(main, "KorvaneV10");
      ui.set_size(main, 3131, 1980);
      ui.set_text(main, "sle_sqlserver", "DBSERVER01");
      ui.set_text(main, "sle_sqldbpath", "C:\\Program Files\\Microsoft SQL Server\\MSSQL\\Data");
      ui.set_text(main, "sle_sourcedb", "D:\\安装\\verava9.dat");
      ui.set_text(main, "sle_sa", "sa");
      ui.set_text(main, "sle_password", "secret");
      ui.set_text(main, "st_info", "开始安装系统数据库...");
      QTimer::singleShot(500, [&] {
        saved = save(ui, main, directory) && saved;
        ui.open_window(check);
        QTimer::singleShot(hold, [&] { ui.close_window(main); });
      });
    };
    check.on_open = [&] {
      ui.set_text(check, "st_4", "0427");
      ui.set_text(check, "sle_1", "04");
      QTimer::singleShot(500, [&] {
        saved = save(ui, check, directory) && saved;
        QTimer::singleShot(hold, [&] { ui.close_window(check); });
      });
    };
    ui.open_window(main);
    return saved ? 0 : 1;
  });
}
