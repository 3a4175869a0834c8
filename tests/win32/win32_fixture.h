// Shared set-up of the backend tests: the window service, and opening a window while an
// operator script acts on it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "runtime/win32/win32_ui.h"
#include "tests/common/sample_windows.h"
#include "win32_operator.h"

class Win32UiTest : public ::testing::Test {
 protected:
  // Opens the window (blocking) while the script runs; the script must close it.
  void run(rt::Window& window, win32_operator::Script& op) {
    op.start();
    EXPECT_TRUE(ui.open_window(window));
    EXPECT_TRUE(op.succeeded()) << op.failure();
  }

  HWND control(const rt::Window& window, const std::string& name) {
    HWND c = ui.control(window, name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }

  // A control's box in its window's client pixels.
  RECT box(const rt::Window& window, const std::string& name) {
    RECT r{};
    GetWindowRect(control(window, name), &r);
    MapWindowPoints(HWND_DESKTOP, ui.handle(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  rt::Win32Ui ui;
};
