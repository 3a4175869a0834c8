// End-to-end installations: the installer window on the headless backend, the real ODBC
// session (unixODBC + FreeTDS) and the SQL Server stand-in, which shares its drive root with
// the installer's file service so that both name the same file for "c:\qm.tmp".
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/globals.h"
#include "runtime/headless/headless_ui.h"
#include "runtime/odbc/odbc_session.h"
#include "runtime/posix/file_registry.h"
#include "runtime/posix/posix_platform.h"
#include "tests/common/install_log.h"
#include "tests/common/scratch_directory.h"
#include "tests/common/template_database.h"
#include "tests/support/client_tools.h"
#include "tests/support/standin_process.h"
#include "ui/main/w_main.h"

namespace install_tests {

using testing_support::TemplateOptions;

// A connection of its own to the stand-in, for preparing and inspecting the server apart
// from the installer's session.
class ServerProbe {
 public:
  ServerProbe(int port, const std::string& login, const std::string& password);
  bool connected() const { return connection_.connected(); }
  // Runs a batch; fails the test when it fails.
  void run(const std::string& sql);
  // Runs a query; each row's columns joined with "|" (NULL as "NULL").
  std::vector<std::string> rows(const std::string& sql);

 private:
  tdstest::OdbcConnection connection_;
};

// Makes a template backup with the stand-in's BACKUP DATABASE under ROOT/templates and
// returns its local path.
std::filesystem::path make_template(ServerProbe& sa, const std::filesystem::path& drive_root,
                                    const std::string& name, TemplateOptions options = {});

using testing_support::without_backup_time;

// The row of its own that a store's database holds in t_sys_system, as old_row reads it.
inline const std::string kOldRow = "OldShop|旧店|7||1";

class InstallFixture : public ::testing::Test {
 protected:
  InstallFixture();
  ~InstallFixture() override;

  // A template backup made with the stand-in's BACKUP DATABASE; returns its local path.
  std::filesystem::path make_template(const std::string& name, TemplateOptions options = {});

  // Opens w_main with the fields set for the stand-in, and lets `operate` act as the
  // operator; the window closes afterwards.
  void open_installer(const std::function<void(ui::WMain&)>& operate);
  // Presses the install button and returns the procedure's messages shown meanwhile.
  void press_install(ui::WMain& w);
  // Queues the check-code dialog's answers: each entry is typed and OK pressed; "" for
  // the shown code; the dialog is cancelled when `cancel` is set after the attempts.
  void expect_check_code(std::vector<std::string> attempts, bool cancel = false);

  // The path as the operator on the server's machine types it: "c:\\templates\\x.dat" for a
  // file on the stand-in's drive, so that installer and server name the same file.
  std::string drive_path(const std::filesystem::path& local) const;

  // A store's database as the next run finds it: a first installation, then kOldRow; the
  // installer is started again.
  void install_a_store_with_its_own_row();
  // kOldRow as `sa` reads it from verava9, or nothing.
  std::vector<std::string> old_row(ServerProbe& sa);
  // The names of the old database's copies in c:\data, oldest first.
  std::vector<std::string> backup_files() const;

  std::vector<std::string> log_lines(ui::WMain& w) const;
  std::vector<std::string> message_texts() const;
  std::vector<std::string> databases();
  bool file_on_drive(const std::string& relative) const;

  testing_support::ScratchDirectory scratch_;
  testsupport::StandinProcess standin_;
  rt::HeadlessUi ui_;
  rt::PosixPlatform platform_;
  rt::FileRegistry registry_;
  app::Globals globals_;
  std::unique_ptr<ServerProbe> sa_;
  std::filesystem::path template_;
  // Typed into sle_sourcedb instead of template_'s drive path, when set.
  std::optional<std::string> template_text_;
  std::unique_ptr<ui::WMain> w_main_;
  std::string data_folder_ = "c:\\data";
};

}  // namespace install_tests
