// The installer window as an installation's front-end: the status line, the running log and
// the fill behind the status line show its progress, its boxes are the window's, and the
// check-code dialog asks the operator to confirm a replacement.
#pragma once

#include "app/globals.h"
#include "install/events.h"
#include "runtime/ui.h"
#include "ui/main/w_main.h"

namespace ui {

class InstallView : public install::Events, public install::Operator {
 public:
  InstallView(WMain& window, rt::Ui& ui, app::Globals& globals)
      : window_(window), ui_(ui), globals_(globals) {}

  void status(std::string_view text) override { window_.set_status(text); }
  void log_line(std::string_view text) override { window_.log(text); }
  void progress(int percent) override;
  void busy(bool busy) override;
  void message(std::string_view title, std::string_view text) override;
  void installed() override;
  void keep_alive() override { ui_.keep_painting(); }

  bool confirm_replacement() override;
  bool enable_mixed_mode() override;

 private:
  WMain& window_;
  rt::Ui& ui_;
  app::Globals& globals_;
};

}  // namespace ui
