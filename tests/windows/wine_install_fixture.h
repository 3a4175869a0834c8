// Whole installations under Wine: the installer window on the headless backend, the real
// Windows ODBC session (Wine's odbc32, the host's unixODBC and FreeTDS), the Windows files
// and registry services, and the Linux stand-in with drive C: as its root.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/globals.h"
#include "runtime/headless/headless_ui.h"
#include "runtime/odbc/odbc_session.h"
#include "runtime/windows/windows_platform.h"
#include "runtime/windows/windows_registry.h"
#include "tests/common/scratch_directory.h"
#include "tests/windows/wine_standin.h"
#include "ui/main/w_main.h"

namespace windows_tests {

// A session of its own to the stand-in, to prepare and inspect the server.
class ServerProbe {
 public:
  ServerProbe(const WineStandin& standin, const std::string& login, const std::string& password);
  bool connected() const { return session_.connected(); }
  // Runs a statement; fails the test when it fails.
  void run(const std::string& sql);
  // The first row of a query, one text per column; nothing when it has no row.
  std::optional<std::vector<std::string>> first_row(const std::string& sql,
                                                    const std::vector<std::string>& inputs,
                                                    std::size_t columns);

 private:
  rt::OdbcSession session_;
};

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
  std::string template_ = "C:\\templates\\verava9.dat";
  std::unique_ptr<ui::WMain> w_main_;
};

}  // namespace windows_tests
