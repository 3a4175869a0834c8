// Over an existing database with rows of its own, a failure at each step after the drop:
// the operator sees the failure exit's texts as always, then the old database comes back from
// its copy, the application login logs in to it, and the operator is told so in one box.
#include "tests/install/install_fixture.h"

namespace install_tests {
namespace {

constexpr const char* kFailureBox = "安装新数据库失败。";

class StandinPutBack : public InstallFixture {
 protected:
  // The store's database with a table of sales too.
  void SetUp() override {
    install_a_store_with_its_own_row();
    sa_->run("use verava9");
    sa_->run("create table t_sales (id int, note nvarchar(20))");
    sa_->run("insert into t_sales (id, note) values (1, N'第一笔'), (2, N'第二笔')");
    sa_->run("use master");
  }

  // `faults` until the failure box is shown, `then` from there on.
  bool install(const std::string& faults, const std::string& then = "") {
    standin_.set_faults(faults);
    bool result = true;
    open_installer([&](ui::WMain& w) {
      expect_check_code({""});
      ui_.on_message([&](const rt::HeadlessUi::ShownMessage& m) {
        if (m.text != kFailureBox) return;
        status_at_failure = w.text("st_info");
        log_at_failure = log_lines(w);
        standin_.set_faults(then);
      });
      result = w.wf_installdb();
    });
    return result;
  }

  // The copy of the old database, as the installer names it (the newest, when there are two).
  std::string copy() const {
    const std::vector<std::string> files = backup_files();
    return "c:\\data\\" + (files.empty() ? std::string() : files.back());
  }
  bool on_drive(const std::string& path) const {
    return std::filesystem::is_regular_file(standin_.root() / "data" / path.substr(8));
  }
  // The store's own data, as the administrator and as the application login read it.
  void expect_the_old_database() {
    EXPECT_EQ(sa_->rows("select state_desc from sys.databases where name = 'verava9'"),
              std::vector<std::string>{"ONLINE"});
    EXPECT_EQ(old_row(*sa_), std::vector<std::string>{kOldRow});
    EXPECT_EQ(sa_->rows("select sysadmin, dbname from master.dbo.syslogins where name = "
                        "'verava9'"),
              std::vector<std::string>{"1|verava9"});
    ServerProbe application(standin_.port(), "verava9", "wnqzpte");
    application.run("use verava9");
    EXPECT_EQ(application.rows("select id, note from t_sales order by id"),
              (std::vector<std::string>{"1|第一笔", "2|第二笔"}));
  }

  std::string status_at_failure;
  std::vector<std::string> log_at_failure;
};

struct LateFailure {
  const char* name;
  std::string faults;
  std::string status;  // at the failure box: the step's status, the separator, the error
};
void PrintTo(const LateFailure& c, std::ostream* out) { *out << c.name; }

class StandinPutBackAfter : public StandinPutBack,
                            public ::testing::WithParamInterface<LateFailure> {};

TEST_P(StandinPutBackAfter, TheFailureExitThenTheOldDatabase) {
  const LateFailure& c = GetParam();
  EXPECT_FALSE(install(c.faults));
  const std::string path = copy();

  // The failure exit, its texts as always: the status, its two log lines, its box.
  EXPECT_EQ(status_at_failure.rfind(c.status, 0), 0u) << status_at_failure;
  ASSERT_GE(log_at_failure.size(), 2u);
  EXPECT_EQ(log_at_failure[log_at_failure.size() - 2], status_at_failure);
  const std::string error = log_at_failure.back();
  EXPECT_EQ(status_at_failure.substr(status_at_failure.find("    安装失败:")),
            "    安装失败:" + error);

  // Then the put back, each step logged.
  const auto lines = log_lines(*w_main_);
  ASSERT_GE(lines.size(), log_at_failure.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + log_at_failure.size()),
            log_at_failure);
  const std::vector<std::string> put_back(lines.begin() + log_at_failure.size(), lines.end());
  ASSERT_FALSE(put_back.empty());
  EXPECT_EQ(put_back.front(), "开始恢复旧数据库...");
  EXPECT_NE(std::find(put_back.begin(), put_back.end(), "正在从备份恢复旧数据库：" + path),
            put_back.end());
  EXPECT_EQ(put_back.back(), "旧数据库已从备份恢复：" + path);

  ASSERT_EQ(ui_.messages().size(), 2u);
  EXPECT_EQ(ui_.messages()[0].title + "|" + ui_.messages()[0].text, "警告|安装新数据库失败。");
  EXPECT_EQ(ui_.messages()[1].title, "警告");
  EXPECT_NE(ui_.messages()[1].text.find("旧数据库已经恢复为安装前的样子"), std::string::npos)
      << ui_.messages()[1].text;
  EXPECT_NE(ui_.messages()[1].text.find("\r\n" + path + "\r\n"), std::string::npos)
      << ui_.messages()[1].text;
  EXPECT_EQ(ui_.pointer(), rt::Pointer::Normal);
  EXPECT_FALSE(globals_.sqlca->connected());

  expect_the_old_database();
  EXPECT_FALSE(on_drive(path + ".pending"));
  EXPECT_TRUE(on_drive(path));  // the copy stays
}

INSTANTIATE_TEST_SUITE_P(
    EachStepAfterTheDrop, StandinPutBackAfter,
    ::testing::Values(
        LateFailure{"DropLogin",
                    "fail 15007 16 /sp_droplogin/ 'verava9' is not a valid login or you do not "
                    "have permission.\n",
                    "删除旧数据库及相关信息失败！'verava9' is not a valid login"},
        LateFailure{"TemplateRestore",
                    "fail 3201 16 /RESTORE DATABASE.*qm\\.tmp/ Cannot open backup device "
                    "'c:\\qm.tmp'. Operating system error 5(Access is denied.).\n",
                    "装载系统模板数据库...    安装失败:Cannot open backup device"},
        LateFailure{"ConnectionDroppedDuringTheRestore", "drop /RESTORE DATABASE.*qm\\.tmp/\n",
                    "装载系统模板数据库...    安装失败:"},
        LateFailure{"DefaultDatabase",
                    "fail 15010 16 /sp_defaultdb/ The database 'verava9' does not exist.\n",
                    "装载系统模板数据库...    安装失败:The database 'verava9' does not exist."},
        LateFailure{"Use",
                    "fail 911 16 /^use / Database 'verava9' does not exist. Make sure that the "
                    "name is entered correctly.\n",
                    "装载系统模板数据库...    安装失败:Database 'verava9' does not exist."},
        LateFailure{"ChainModeRow",
                    "fail 208 16 /insert into t_sys_system/ Invalid object name "
                    "'t_sys_system'.\n",
                    "装载系统模板数据库...    安装失败:Invalid object name 't_sys_system'."}),
    [](const auto& info) { return std::string(info.param.name); });

// The put back fails too: the operator gets the server's error and the copy's path, the copy
// and its note stay, and the next run names the copy before it does anything else, then
// completes.
TEST_F(StandinPutBack, AFailedPutBackKeepsTheCopyForTheNextRun) {
  const std::string refused =
      "Exclusive access could not be obtained because the database is in use.";
  EXPECT_FALSE(install("fail 208 16 /insert into t_sys_system/ Invalid object name 'x'.\n",
                       "fail 3101 16 /RESTORE DATABASE.*\\.bak/ " + refused + "\n"));
  const std::string path = copy();
  ASSERT_EQ(ui_.messages().size(), 2u);
  const std::string& told = ui_.messages()[1].text;
  EXPECT_NE(told.find("旧数据库也没有能够恢复。\r\n服务器的错误信息：" + refused),
            std::string::npos)
      << told;
  EXPECT_NE(told.find("\r\n" + path + "\r\n"), std::string::npos) << told;
  EXPECT_EQ(log_lines(*w_main_).back(), "旧数据库没有恢复，它的数据在备份：" + path);
  EXPECT_TRUE(on_drive(path + ".pending"));
  EXPECT_TRUE(on_drive(path));

  ui_ = rt::HeadlessUi();
  standin_.set_faults("");
  bool result = false;
  open_installer([&](ui::WMain& w) {
    expect_check_code({""});
    result = w.wf_installdb();
  });
  EXPECT_TRUE(result) << w_main_->text("st_info");
  const auto lines = log_lines(*w_main_);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2], "连接数据库成功");
  EXPECT_EQ(lines[3].rfind("上次没有完成的安装留下了旧数据库的备份：" + path + "（备份时间 ", 0),
            0u)
      << lines[3];
  // Completed: the first copy is no longer the only old data; both copies stay.
  EXPECT_FALSE(on_drive(path + ".pending"));
  EXPECT_TRUE(on_drive(path));
}

}  // namespace
}  // namespace install_tests
