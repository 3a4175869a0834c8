// The installer window on the headless backend, with a scripted session, a registry file
// and a scratch current directory of its own.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "app/globals.h"
#include "runtime/headless/headless_ui.h"
#include "runtime/posix/file_registry.h"
#include "tests/core/fakes.h"
#include "ui/main/w_main.h"

namespace testing_support {

class WindowFixture : public ::testing::Test {
 protected:
  WindowFixture() : platform(scratch.path().string()), registry(scratch.path() / "registry.reg") {
    platform.computer = "SHOPSERVER";
    platform.directory = "/home/pos/setup";
    auto owned = std::make_unique<ScriptedSession>();
    session = owned.get();
    session->answer_checks_as_a_healthy_server();
    globals.sqlca = std::move(owned);
    globals.message = std::make_unique<rt::MessageObject>();
    globals.gs_appname = "KorvaneV10";
    globals.gs_dbname = "verava9";
  }

  void write_file(const std::string& name, const std::string& content) {
    std::ofstream(scratch.path() / name, std::ios::binary) << content;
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

  ScratchDirectory scratch;
  rt::HeadlessUi ui;
  TestPlatform platform;
  rt::FileRegistry registry;
  app::Globals globals;
  ScriptedSession* session = nullptr;
  std::unique_ptr<ui::WMain> w_main;
};

}  // namespace testing_support
