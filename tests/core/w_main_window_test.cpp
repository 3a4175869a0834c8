// The window's controls and the operator's direct use of them: the layout relations, the
// progress log, the radio group, the selection buttons and leaving the installer.
#include <algorithm>

#include "app/db_install_pos.h"
#include "tests/core/window_fixture.h"
#include "ui/main/w_main_design.h"

namespace {

using testing_support::WindowFixture;

TEST(WMainLayout, ControlsInCreationOrderWithTheCutBeforeTheRunningLog) {
  rt::WindowDesign design = ui::w_main_design();
  std::vector<std::string> names;
  for (const auto& c : design.controls) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "cb_3",          "rb_3",         "rb_2",    "rb_1",          "st_8",
                       "st_7",          "mle_1",        "st_info", "cb_selectfile", "sle_sqlserver",
                       "sle_sqldbpath", "sle_sourcedb", "sle_sa",  "sle_password",  "st_6",
                       "st_5",          "st_3",         "st_2",    "st_4",          "cb_2",
                       "cb_1",          "gb_1",         "gb_2"}));
  for (const auto& c : design.controls) {
    if (c.name == "mle_1") {
      EXPECT_GT(c.x, ui::kWMainNarrowWidth);
    } else {
      EXPECT_LE(c.x + c.width, 3094) << c.name;
    }
  }
  // Each label lies on its field's row and overlaps the field's leftmost 32 units; the field,
  // created first, lies above it.
  const std::pair<const char*, const char*> rows[] = {{"st_4", "sle_sqlserver"},
                                                      {"st_2", "sle_sqldbpath"},
                                                      {"st_3", "sle_sourcedb"},
                                                      {"st_5", "sle_sa"},
                                                      {"st_6", "sle_password"}};
  auto index = [&](const char* n) {
    return std::find(names.begin(), names.end(), n) - names.begin();
  };
  for (auto [label, field] : rows) {
    const rt::ControlDesign* l = design.find(label);
    const rt::ControlDesign* f = design.find(field);
    EXPECT_EQ(l->x + l->width - f->x, 32) << label;
    EXPECT_LT(std::max(l->y, f->y), std::min(l->y + l->height, f->y + f->height)) << label;
    EXPECT_LT(index(field), index(label));
  }
  EXPECT_TRUE(design.find("sle_password")->password);
  EXPECT_LT(index("st_8"), index("st_7"));
}

class WMainWindow : public WindowFixture {};

TEST_F(WMainWindow, ProgressLogAppendsAfterNoneAndTheStatusLineKeepsTheLastText) {
  ui::WMain& w = open_main([](ui::WMain& w) {
    w.announce("开始安装系统数据库...");
    w.log("连接数据库成功");
    w.set_status("装载系统模板数据库...");
    w.set_status(w.text("st_info") + "    安装失败:" + "err");
  });
  EXPECT_EQ(w.text("mle_1"), "none开始安装系统数据库...\r\n连接数据库成功\r\n");
  EXPECT_EQ(w.text("st_info"), "装载系统模板数据库...    安装失败:err");
}

TEST_F(WMainWindow, ExactlyOneChainModeIsChosen) {
  open_main([this](ui::WMain& w) {
    EXPECT_TRUE(ui.choose_radio(w, "rb_3"));
    EXPECT_FALSE(ui.checked(w, "rb_1"));
    EXPECT_TRUE(ui.checked(w, "rb_3"));
    EXPECT_TRUE(ui.click(w, "rb_2"));
    EXPECT_FALSE(ui.checked(w, "rb_3"));
    EXPECT_TRUE(ui.checked(w, "rb_2"));
  });
}

TEST_F(WMainWindow, SelectionButtonsFillTheirFieldsAndEnableInstall) {
  ui::WMain& w = open_main([this](ui::WMain& w) {
    ui.set_enabled(w, "cb_1", false);  // as after a successful installation
    ui.answer_folder(" E:\\pos data ");
    EXPECT_TRUE(ui.click(w, "cb_3"));
    EXPECT_EQ(w.text("sle_sqldbpath"), " E:\\pos data ");
    EXPECT_TRUE(ui.enabled(w, "cb_1"));

    ui.set_enabled(w, "cb_1", false);
    ui.answer_file("/media/usb/门店 模板.dat");
    EXPECT_TRUE(ui.click(w, "cb_selectfile"));
    EXPECT_EQ(w.text("sle_sourcedb"), "/media/usb/门店 模板.dat");
    EXPECT_TRUE(ui.enabled(w, "cb_1"));
  });
  EXPECT_EQ(ui.folder_titles, std::vector<std::string>{"Select Database File"});
  EXPECT_EQ(ui.file_titles, std::vector<std::string>{"Select Database File"});
  (void)w;
}

TEST_F(WMainWindow, CancelledOrBlankSelectionsChangeNothing) {
  ui::WMain& w = open_main([this](ui::WMain& w) {
    ui.set_enabled(w, "cb_1", false);
    for (std::optional<std::string> answer :
         {std::optional<std::string>(), std::optional<std::string>("   ")}) {
      ui.answer_folder(answer);
      ui.answer_file(answer);
      ui.click(w, "cb_3");
      ui.click(w, "cb_selectfile");
    }
  });
  EXPECT_EQ(w.text("sle_sqldbpath"), "D:\\data");
  EXPECT_EQ(w.text("sle_sourcedb"), in_setup_directory("verava9.dat"));
  EXPECT_FALSE(ui.enabled(w, "cb_1"));
}

TEST_F(WMainWindow, TypingIntoTheFieldsDoesNotEnableInstall) {
  ui::WMain& w = open_main([this](ui::WMain& w) {
    ui.set_enabled(w, "cb_1", false);
    ui.type(w, "sle_sqldbpath", "F:\\db");
    ui.type(w, "sle_sourcedb", "/tmp/x.dat");
    EXPECT_FALSE(ui.click(w, "cb_1"));  // a disabled button does not react
  });
  EXPECT_FALSE(ui.enabled(w, "cb_1"));
  EXPECT_TRUE(session->calls.empty());
}

TEST_F(WMainWindow, ExitButtonAltEAndTheCloseBoxEachCloseTheWindow) {
  const std::function<void(rt::HeadlessUi&, ui::WMain&)> ways[] = {
      [](rt::HeadlessUi& ui, ui::WMain& w) { EXPECT_TRUE(ui.click(w, "cb_2")); },
      [](rt::HeadlessUi& ui, ui::WMain& w) { EXPECT_TRUE(ui.press_mnemonic(w, 'E')); },
      [](rt::HeadlessUi& ui, ui::WMain& w) { EXPECT_TRUE(ui.close_box(w)); },
  };
  for (const auto& way : ways) {
    bool closed_by_operator = false;
    ui::WMain& w = open_main([&](ui::WMain& w) {
      way(ui, w);
      closed_by_operator = !ui.is_open(w);
    });
    EXPECT_TRUE(closed_by_operator);
    EXPECT_FALSE(ui.is_open(w));
    // Leaving does not touch the database session.
    EXPECT_TRUE(session->calls.empty());
  }
}

TEST_F(WMainWindow, AltIPressesInstall) {
  open_main([this](ui::WMain& w) { EXPECT_TRUE(ui.press_mnemonic(w, 'i')); });
  // The template at the default path does not exist, so the procedure stops at its check.
  ASSERT_EQ(ui.messages().size(), 1u);
  EXPECT_EQ(ui.messages()[0].text, "请选择数据库文件");
}

TEST_F(WMainWindow, StartUpSetsTheGlobalsWhateverTheCommandLineAndEndsWithExitCodeZero) {
  const char* fields[] = {"sle_sqlserver", "sle_sqldbpath", "sle_sourcedb", "sle_sa",
                          "sle_password",  "st_info",       "mle_1"};
  std::vector<std::vector<std::string>> seen;  // per command line: title, then the fields
  for (const char* command_line : {"", "--anything /x y", "dbinstall.ini -s 'a b'"}) {
    SCOPED_TRACE(command_line);
    rt::HeadlessUi fresh;
    std::vector<std::string> shown;
    fresh.expect_window("w_main", [&](rt::HeadlessUi& ui, rt::Window& w) {
      shown.push_back(ui.title(w));
      for (const char* field : fields) shown.push_back(ui.text(w, field));
      shown.push_back(ui.checked(w, "rb_1") ? "rb_1" : "");
      ui.click(w, "cb_2");
    });
    testing_support::ScriptedSession* created = nullptr;
    int code = app::run_application(
        rt::Services{fresh, platform, registry},
        [&created] {
          auto s = std::make_unique<testing_support::ScriptedSession>();
          created = s.get();
          return s;
        },
        command_line);
    EXPECT_EQ(code, 0);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(fresh.messages().empty());
    seen.push_back(shown);
  }
  const std::string template_default =
      testing_support::sample_setup_directory() + platform.separator() + "verava9.dat";
  const std::vector<std::string> defaults = {
      "KorvaneV10", "SHOPSERVER", "D:\\data", template_default, "sa", "", "", "none", "rb_1"};
  for (const auto& shown : seen) EXPECT_EQ(shown, defaults);
}

TEST_F(WMainWindow, StartUpFailsWithoutASession) {
  int code = app::run_application(
      rt::Services{ui, platform, registry}, [] { return std::unique_ptr<rt::Session>(); }, "");
  EXPECT_EQ(code, 1);
}

}  // namespace
