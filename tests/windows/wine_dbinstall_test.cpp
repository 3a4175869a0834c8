// dbinstall.exe as a roll-out tool starts it on Windows: a process of its own with its
// arguments and the administrator password in its environment, its output in files. And
// ended by TerminateProcess while the server holds a statement after the drop of the old
// database: the copy of the old database is on the disk, and the next run completes.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "runtime/windows/wide_text.h"
#include "tests/windows/windows_files.h"
#include "tests/windows/wine_install_fixture.h"

namespace windows_tests {
namespace {

namespace fs = std::filesystem;

using rt::windows::wide;

struct ProcessRun {
  DWORD exit_code = 0;
  bool terminated = false;
  std::string out;
  std::string err;
};

class WineDbinstall : public WineInstall {
 protected:
  // Runs dbinstall.exe with the stand-in's entries and `more` arguments. `terminate_when` is
  // asked every 20 ms; once it holds, the process is ended by TerminateProcess.
  ProcessRun dbinstall(const std::vector<std::string>& more,
                       const std::function<bool()>& terminate_when = nullptr) {
    std::wstring command_line = quoted(dos_path_of(DBINSTALL_EXE));
    const std::vector<std::string> entries = {"--server", standin_.server(), "--data-folder",
                                              "c:\\data", "--template",      template_};
    for (const auto* arguments : {&entries, &more})
      for (const std::string& argument : *arguments) command_line += L" " + quoted(wide(argument));

    const fs::path out_file = scratch_.path() / "stdout.txt";
    const fs::path err_file = scratch_.path() / "stderr.txt";
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    auto open = [&](const fs::path& path) {
      return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE out = open(out_file);
    HANDLE err = open(err_file);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    SetEnvironmentVariableW(L"DBINSTALL_ADMIN_PASSWORD", wide(standin_.sa_password()).c_str());
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, scratch_.path().c_str(), &startup, &process);
    SetEnvironmentVariableW(L"DBINSTALL_ADMIN_PASSWORD", nullptr);
    CloseHandle(out);
    CloseHandle(err);
    ProcessRun run;
    if (!started) {
      ADD_FAILURE() << "dbinstall.exe did not start: " << GetLastError();
      return run;
    }
    CloseHandle(process.hThread);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
      if (std::chrono::steady_clock::now() > give_up) {
        ADD_FAILURE() << "dbinstall.exe still runs after 60 s";
        run.terminated = TerminateProcess(process.hProcess, 1) != 0;
      } else if (terminate_when && !run.terminated && terminate_when()) {
        run.terminated = TerminateProcess(process.hProcess, 1) != 0;
      }
    }
    GetExitCodeProcess(process.hProcess, &run.exit_code);
    CloseHandle(process.hProcess);
    run.out = read_file(out_file);
    run.err = read_file(err_file);
    return run;
  }

  // How many rows the store's own table holds, and the note of the second.
  std::vector<std::string> sales(const std::string& database) {
    const std::string table = "[" + database + "].dbo.t_sales";
    const auto count = sa_->first_row("select count(*) from " + table, {}, 1);
    const auto note = sa_->first_row("select note from " + table + " where id = 2", {}, 1);
    if (!count || !note) return {};
    return {(*count)[0], (*note)[0]};
  }

  static std::vector<fs::path> copies() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator("C:\\data"))
      if (entry.path().extension() == ".bak") found.push_back(entry.path());
    return found;
  }
};

const std::vector<std::string> kOldSales = {"2", "第二笔"};

TEST_F(WineDbinstall, TerminatedAfterTheDropLeavesTheCopyAndTheNextRunCompletes) {
  // A fresh installation by dbinstall.exe, and a store's own rows in it.
  ProcessRun first = dbinstall({});
  ASSERT_EQ(first.exit_code, 0u) << first.out << first.err;
  sa_->run("use verava9");
  sa_->run("create table t_sales (id int, note nvarchar(20))");
  sa_->run("insert into t_sales (id, note) values (1, N'第一笔'), (2, N'第二笔')");
  sa_->run("use master");
  ASSERT_EQ(sales("verava9"), kOldSales);

  // Ended while the server holds the template's restore: the old database is gone by then.
  standin_.set_faults("delay 30000 /RESTORE DATABASE.*qm\\.tmp/\n");
  const fs::path held = "C:\\.standin\\held";
  ProcessRun ended = dbinstall({"--replace-existing"}, [&] { return fs::exists(held); });
  ASSERT_TRUE(ended.terminated) << "not held: " << ended.out << ended.err;
  // The server lets go of the statement once it notices the client has gone.
  for (int i = 0; i < 500 && fs::exists(held); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(fs::exists(held));
  standin_.set_faults("");

  const std::vector<fs::path> made = copies();
  ASSERT_EQ(made.size(), 1u) << "the old database is gone and its copy with it";
  const std::string copy = "c:\\data\\" + utf8(made[0].filename());
  sa_->run("restore database copy_check from disk = N'" + copy +
           "' with move 'verava9_data' to N'c:\\data\\copy_check.mdf', move 'verava9_log' to "
           "N'c:\\data\\copy_check.ldf'");
  EXPECT_EQ(sales("copy_check"), kOldSales);
  sa_->run("drop database copy_check");

  // The next run completes and tells where the old data is.
  ProcessRun next = dbinstall({"--replace-existing"});
  ASSERT_EQ(next.exit_code, 0u) << next.out << next.err;
  EXPECT_NE(next.out.find("上次没有完成的安装留下了旧数据库的备份：" + copy), std::string::npos)
      << next.out;
  EXPECT_EQ(sa_->first_row("select sys_var_value from verava9.dbo.t_sys_system where "
                           "sys_var_id = ?",
                           {"Is_Distributed"}, 1),
            std::vector<std::string>{"0"});
  EXPECT_TRUE(fs::exists(made[0]));  // a copy is never deleted
}

// A limited token (what an administrator's command prompt has unless opened "as
// administrator") stops a run that would change anything before it reaches the server; a dry
// run, the manual and the version need no elevation. Wine elevates every process, so the
// tests ask for the limited token's answer.
TEST_F(WineDbinstall, WithoutElevationOnlyRunsThatChangeNothingGoOn) {
  struct Case {
    std::vector<std::string> arguments;
    DWORD exit_code;
    bool reaches_server;
  };
  const Case cases[] = {
      {{}, 10, false},
      {{"--replace-existing", "--json"}, 10, false},
      {{"--dry-run"}, 0, true},
      {{"--version"}, 0, false},
  };
  const fs::path sql_log = scratch_.path() / "sql.log";
  SetEnvironmentVariableW(L"DBINSTALL_TEST_TOKEN", L"limited");
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--sql-log", utf8(sql_log)});
    fs::remove(sql_log);
    const ProcessRun run = dbinstall(arguments);
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
    EXPECT_EQ(fs::exists(sql_log), c.reaches_server);
    if (c.exit_code == 10) {
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find("dbinstall: not running as administrator"), std::string::npos)
          << run.err;
    }
  }
  SetEnvironmentVariableW(L"DBINSTALL_TEST_TOKEN", nullptr);
  EXPECT_FALSE(database_exists("verava9"));
}

}  // namespace
}  // namespace windows_tests
