// The installer window on the headless backend, with a scripted session, a registry in
// memory and a scratch current directory of its own.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "app/globals.h"
#include "runtime/headless/headless_ui.h"
#include "tests/common/application_globals.h"
#include "tests/common/check_code.h"
#include "tests/common/install_log.h"
#include "tests/core/fakes.h"
#include "ui/main/w_main.h"

namespace testing_support {

class WindowFixture : public ::testing::Test {
 protected:
  WindowFixture() : platform(scratch.path()) {
    platform.computer = "SHOPSERVER";
    platform.directory = sample_setup_directory();
    auto owned = std::make_unique<ScriptedSession>();
    session = owned.get();
    session->answer_checks_as_a_healthy_server();
    set_up_globals(globals, std::move(owned));
    lock_session = static_cast<ScriptedSession*>(globals.lock_session.get());
  }

  void write_file(const std::string& name, const std::string& content) {
    std::ofstream(scratch.path() / name, std::ios::binary) << content;
  }

  // The path of a file in the sample current directory, as the window joins it.
  std::string in_setup_directory(const std::string& name) {
    return sample_setup_directory() + platform.separator() + name;
  }
  // The local file that "c:\<name>" names in these tests.
  std::filesystem::path drive_c(std::string_view name) const {
    return drive_c_file(scratch.path(), name);
  }

  // Opens w_main; `operate` acts as the operator while it is open.
  ui::WMain& open_main(std::function<void(ui::WMain&)> operate = {}) {
    w_main = std::make_unique<ui::WMain>(globals, rt::Services{ui, platform, registry});
    ui.expect_window("w_main", [operate](rt::HeadlessUi&, rt::Window& w) {
      if (operate) operate(static_cast<ui::WMain&>(w));
    });
    ui.open_window(*w_main);
    return *w_main;
  }

  // The lines of the open or last w_main's running log.
  std::vector<std::string> log_lines() const { return log_lines_of(w_main->text("mle_1")); }
  // Whether a statement starting with `start` was sent.
  bool sent(const std::string& start) const {
    for (const std::string& statement : session->statements())
      if (statement.rfind(start, 0) == 0) return true;
    return false;
  }

  ScratchDirectory scratch;
  rt::HeadlessUi ui;
  TestPlatform platform;
  MemoryRegistry registry;
  app::Globals globals;
  ScriptedSession* session = nullptr;
  ScriptedSession* lock_session = nullptr;  // holds the installation's lock
  std::unique_ptr<ui::WMain> w_main;
};

}  // namespace testing_support
