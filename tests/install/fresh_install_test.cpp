// Complete installations against the stand-in: what the operator sees and what the server,
// the registry and the drive hold afterwards.
#include "tests/common/install_log.h"
#include "tests/install/install_fixture.h"

namespace install_tests {
namespace {

const std::vector<std::string>& kFreshLog = testing_support::kFreshInstallationLog;

struct ChainMode {
  const char* button;
  const char* row;
};

// Failure messages name the case, not its bytes.
void PrintTo(const ChainMode& c, std::ostream* out) { *out << c.button; }

class FreshInstall : public InstallFixture, public ::testing::WithParamInterface<ChainMode> {};

TEST_P(FreshInstall, InstallsAndRecordsTheChainMode) {
  bool result = false;
  open_installer([&](ui::WMain& w) {
    ui_.choose_radio(w, GetParam().button);
    ui_.on_message([&](const rt::HeadlessUi::ShownMessage& m) {
      // The success box is shown with the normal pointer.
      EXPECT_EQ(m.pointer, rt::Pointer::Normal) << m.text;
    });
    result = w.wf_installdb();
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(log_lines(*w_main_), kFreshLog);
  EXPECT_EQ(w_main_->text("st_info"), "安装新数据库成功！");
  EXPECT_EQ(message_texts(), std::vector<std::string>{"KorvaneV10|安装新数据库成功！"});
  EXPECT_FALSE(ui_.enabled(*w_main_, "cb_1"));
  EXPECT_EQ(ui_.pointer(), rt::Pointer::Normal);
  EXPECT_FALSE(globals_.sqlca->connected());

  EXPECT_EQ(databases(), std::vector<std::string>{"verava9"});
  EXPECT_TRUE(file_on_drive("data/verava9_Data.MDF"));
  EXPECT_TRUE(file_on_drive("data/verava9_Log.LDF"));
  EXPECT_FALSE(file_on_drive("qm.tmp"));
  EXPECT_EQ(sa_->rows("select sys_var_id, sys_var_name, sys_var_value, sys_ver_flag, sys_inited "
                      "from verava9.dbo.t_sys_system order by sys_var_id"),
            (std::vector<std::string>{GetParam().row, "ShopName|样板店|x||1"}));
  EXPECT_EQ(sa_->rows("select name, dbname, sysadmin from master.dbo.syslogins where name = "
                      "'verava9'"),
            std::vector<std::string>{"verava9|verava9|1"});

  std::string alias;
  EXPECT_TRUE(registry_.read(
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\Client\\ConnectTo", "verava9", alias));
  EXPECT_EQ(alias, "DBMSSOCN,127.0.0.1,1433");
  // The application login works with its fixed password.
  ServerProbe application(standin_.port(), "verava9", "wnqzpte");
  EXPECT_TRUE(application.connected());
}

INSTANTIATE_TEST_SUITE_P(Modes, FreshInstall,
                         ::testing::Values(ChainMode{"rb_1", "Is_Distributed|单店|0||1"},
                                           ChainMode{"rb_2", "Is_Distributed|总部|1||1"},
                                           ChainMode{"rb_3", "Is_Distributed|分店/配送中心|2||1"}),
                         [](const auto& info) { return std::string(info.param.button); });

TEST_F(InstallFixture, SecondInstallationOverTheFirstAfterChoosingTheTemplateAgain) {
  open_installer([&](ui::WMain& w) {
    press_install(w);
    ASSERT_FALSE(ui_.enabled(w, "cb_1"));
    ui_.answer_file(drive_path(template_));
    ASSERT_TRUE(ui_.click(w, "cb_selectfile"));
    ui_.choose_radio(w, "rb_2");
    expect_check_code({""});
    press_install(w);
  });
  std::vector<std::string> expected = kFreshLog;
  expected.insert(expected.end(),
                  {"开始安装系统数据库...", "正在连接数据库服务器...", "连接数据库成功",
                   "正在复制模板数据库文件...", "检测旧数据库及相关信息...",
                   "检测旧数据库是否正在使用中...", "旧数据库已备份到：c:\\data\\verava9_TIME.bak",
                   "删除旧数据库及相关信息...", "开始创建新数据库...", "连接数据库成功",
                   "安装系统信息...", "创建系统用户信息...", "设置连锁模式", "安装新数据库成功！"});
  EXPECT_EQ(without_backup_time(log_lines(*w_main_)), expected);
  EXPECT_EQ(message_texts(), (std::vector<std::string>{"KorvaneV10|安装新数据库成功！",
                                                       "KorvaneV10|安装新数据库成功！"}));
  EXPECT_EQ(sa_->rows("select sys_var_value from verava9.dbo.t_sys_system where sys_var_id = "
                      "'Is_Distributed'"),
            std::vector<std::string>{"1"});
}

TEST_F(InstallFixture, ALongRestoreKeepsTheWindowPainted) {
  standin_.set_faults("delay 400 /RESTORE DATABASE/\n");
  bool result = false;
  open_installer([&](ui::WMain& w) { result = w.wf_installdb(); });
  EXPECT_TRUE(result);
  // The window repainted while the restore ran (about every 30 ms).
  EXPECT_GE(ui_.keep_painting_calls(), 5);
}

}  // namespace
}  // namespace install_tests
