// Whole installations under Wine: the installer window on the headless backend, the real
// Windows ODBC session (Wine's odbc32, the host's unixODBC and FreeTDS), the Windows files
// and registry services, and the Linux stand-in with drive C: as its root.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/globals.h"
#include "runtime/headless/headless_ui.h"
#include "runtime/windows/windows_platform.h"
#include "runtime/windows/windows_registry.h"
#include "tests/common/scratch_directory.h"
#include "tests/windows/server_probe.h"
#include "tests/windows/wine_standin.h"
#include "ui/main/w_main.h"

namespace windows_tests {

class WineInstall : public ::testing::Test {
 protected:
  WineInstall();
  ~WineInstall() override;

  // Opens w_main with the fields set for the stand-in; `operate` acts as the operator.
  void open_installer(const std::function<void(ui::WMain&)>& operate);
  // Answers the next check-code dialog of the open installer with the code it shows.
  void expect_check_code();
  // Runs the install procedure in a fresh window; its result.
  bool install();

  std::vector<std::string> log_lines() const;
  std::vector<std::string> message_texts() const;
  bool database_exists(const std::string& name);

  testing_support::ScratchDirectory scratch_;
  WineStandin standin_;
  rt::HeadlessUi ui_;
  rt::WindowsPlatform platform_;
  rt::WindowsRegistry registry_;
  app::Globals globals_;
  std::unique_ptr<ServerProbe> sa_;
  std::string template_;
  std::unique_ptr<ui::WMain> w_main_;
};

}  // namespace windows_tests
