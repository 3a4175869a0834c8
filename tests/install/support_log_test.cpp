// The log file a window run leaves for support: the entries without the password, every
// statement with its outcome, the boxes, how the run ended; the window's log ends naming it.
#include <fstream>
#include <sstream>

#include "install/texts.h"
#include "tests/install/install_fixture.h"

namespace install_tests {
namespace {

class WindowSupportLog : public InstallFixture {
 protected:
  // Runs the installation with the log going to the first folder that can be written.
  bool install_logging_to(std::vector<std::string> folders) {
    globals_.support_log = install::LogPlace{.folders = std::move(folders)};
    bool result = false;
    open_installer([&](ui::WMain& w) { result = w.wf_installdb(); });
    return result;
  }
  // The file the window's last log line names, and its text.
  std::string named_log_file() const {
    const std::string last = log_lines(*w_main_).back();
    const std::string start(install::texts::kSupportLogLine);
    EXPECT_EQ(last.rfind(start, 0), 0u) << last;
    return last.substr(start.size());
  }
  static std::string text_of(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  static bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  std::string folder() const { return (scratch_.path() / "logs").string(); }
};

TEST_F(WindowSupportLog, ASuccessfulRunKeepsEntriesStatementsAndItsEnd) {
  ASSERT_TRUE(install_logging_to({folder()}));
  const std::string path = named_log_file();
  EXPECT_EQ(path.rfind(folder() + "/install_", 0), 0u) << path;
  const std::string text = text_of(path);
  for (const std::string& part :
       {std::string(" entry server=") + standin_.server(), std::string(" entry chain mode="),
        std::string(" sql connect sa\r\n"), std::string(" server version=Microsoft SQL Server"),
        std::string(" server edition=Developer Edition (64-bit)\r\n"),
        std::string(" sql select name from master.dbo.sysdatabases where name = ? -- inputs: "
                    "'verava9'\r\n"),
        std::string(" log 安装新数据库成功！\r\n"),
        std::string(" box KorvaneV10: 安装新数据库成功！\r\n"),
        std::string(" copies old databases' copies in the data folder: 0, 0 MB\r\n"),
        std::string(" end outcome=installed\r\n")})
    EXPECT_TRUE(holds(text, part)) << part << "\n" << text;
  EXPECT_FALSE(holds(text, standin_.sa_password())) << text;
  // Linux: no byte order mark.
  EXPECT_NE(text.rfind("\xEF\xBB\xBF", 0), 0u);
}

TEST_F(WindowSupportLog, NamesTheCopiesOfOldDatabasesLeftInTheDataFolder) {
  install_a_store_with_its_own_row();
  expect_check_code({""});
  ASSERT_TRUE(install_logging_to({folder()}));
  expect_check_code({""});
  ASSERT_TRUE(install_logging_to({folder()}));
  ASSERT_EQ(backup_files().size(), 2u);
  const std::string text = text_of(named_log_file());
  EXPECT_TRUE(holds(text, " copies old databases' copies in the data folder: 2, ")) << text;
}

TEST_F(WindowSupportLog, AFailedStatementIsLoggedWithTheServersErrorAndTheStep) {
  standin_.set_faults("fail 3201 16 /RESTORE DATABASE/ Cannot open backup device.\n");
  ASSERT_FALSE(install_logging_to({folder()}));
  const std::string text = text_of(named_log_file());
  EXPECT_TRUE(holds(text, " sql -- failed: Cannot open backup device.")) << text;
  EXPECT_TRUE(holds(text,
                    " end outcome=failed; step=装载系统模板数据库...; server "
                    "error=Cannot open backup device.\r\n"))
      << text;
}

TEST_F(WindowSupportLog, AFolderThatCannotBeWrittenGivesWayToTheNext) {
  std::ofstream(scratch_.path() / "not_a_folder") << "a file";
  const std::string next = (scratch_.path() / "state").string();
  ASSERT_TRUE(install_logging_to({(scratch_.path() / "not_a_folder").string(), next}));
  EXPECT_EQ(named_log_file().rfind(next + "/install_", 0), 0u);
}

TEST_F(WindowSupportLog, WithoutAFolderTheRunGoesOnAndNamesNoFile) {
  std::ofstream(scratch_.path() / "not_a_folder") << "a file";
  ASSERT_TRUE(install_logging_to({(scratch_.path() / "not_a_folder").string()}));
  EXPECT_EQ(log_lines(*w_main_).back(), "安装新数据库成功！");
}

}  // namespace
}  // namespace install_tests
