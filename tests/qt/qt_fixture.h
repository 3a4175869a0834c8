// Shared set-up of the backend tests: the backend, and opening a window while an operator
// script acts on it.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <string>

#include "qt_operator.h"
#include "runtime/qt/qt_ui.h"
#include "tests/common/sample_windows.h"

class QtUiTest : public ::testing::Test {
 protected:
  // Opens the window (blocking) while the script runs; the script must close it.
  void run(sample::TestWindow& window, qt_operator::Script& op) {
    op.start();
    EXPECT_TRUE(ui.open_window(window));
    EXPECT_TRUE(op.succeeded()) << op.failure().toStdString();
  }

  QWidget* widget(const rt::Window& window, const std::string& control) {
    QWidget* w = ui.control(window, control);
    EXPECT_NE(w, nullptr) << control;
    return w;
  }

  rt::QtUi ui;
};
