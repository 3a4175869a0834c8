// The overwrite confirmation: a fresh four-digit code, accepted only as shown, answered
// through the message object on every close.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "runtime/headless/headless_ui.h"
#include "ui/confirm/w_input_check_num.h"

namespace {

class CheckCodeDialog : public ::testing::Test {
 protected:
  // Opens the dialog with `operate` acting as the operator; returns the answer.
  std::string run(std::function<void(ui::WInputCheckNum&)> operate) {
    dialog = std::make_unique<ui::WInputCheckNum>(ui, message);
    message.return_text = "unset";
    ui.expect_window("w_input_check_num", [&](rt::HeadlessUi&, rt::Window& w) {
      operate(static_cast<ui::WInputCheckNum&>(w));
    });
    ui.open_window(*dialog);
    return message.return_text;
  }
  std::string code() { return ui.text(*dialog, "st_4"); }

  rt::HeadlessUi ui;
  rt::MessageObject message;
  std::unique_ptr<ui::WInputCheckNum> dialog;
};

TEST_F(CheckCodeDialog, CodeIsFourDigitsFromOneTo9999AndNewAtEachOpening) {
  std::set<std::string> codes;
  for (int i = 0; i < 200; ++i) {
    run([&](ui::WInputCheckNum&) {});
    std::string c = code();
    ASSERT_TRUE(std::regex_match(c, std::regex("[0-9]{4}"))) << c;
    EXPECT_NE(c, "0000");
    codes.insert(c);
  }
  // 200 uniform draws from 9999 values almost never repeat much.
  EXPECT_GT(codes.size(), 150u);
}

TEST_F(CheckCodeDialog, OpensAboveTheCentreWithTheInputFocused) {
  ui.set_screen(std::make_pair(1400, 1000));
  run([&](ui::WInputCheckNum& d) { EXPECT_EQ(ui.focus(d), "sle_1"); });
  // (1400 px = 6400 units - 1829) / 2 - 10; (1000 px = 4000 units - 832) / 2 - 250
  EXPECT_EQ(ui.x(*dialog), 2275);
  EXPECT_EQ(ui.y(*dialog), 1334);
}

TEST_F(CheckCodeDialog, WithoutTheScreenSizeTheDesignedCodeStands) {
  ui.set_screen(std::nullopt);
  std::string answer = run([&](ui::WInputCheckNum& d) {
    ui.type(d, "sle_1", "1234");
    ui.click(d, "cb_ok");
  });
  EXPECT_EQ(code(), "1234");
  EXPECT_EQ(answer, "1");
}

TEST_F(CheckCodeDialog, TheShownCodeConfirms) {
  EXPECT_EQ(run([&](ui::WInputCheckNum& d) {
              ui.type(d, "sle_1", code());
              EXPECT_TRUE(ui.click(d, "cb_ok"));
              EXPECT_FALSE(ui.is_open(d));
            }),
            "1");
  EXPECT_TRUE(ui.messages().empty());
}

TEST_F(CheckCodeDialog, WrongCodesKeepTheDialogOpenWithTheTypedText) {
  std::string answer = run([&](ui::WInputCheckNum& d) {
    std::string shown = code();
    std::string unpadded = std::to_string(std::stoi(shown));
    const std::string wrong[] = {"", " " + shown, shown + " ", "x" + shown.substr(1),
                                 shown == unpadded ? shown + "0" : unpadded};
    for (const std::string& attempt : wrong) {
      SCOPED_TRACE("typed '" + attempt + "' for " + shown);
      ui.type(d, "sle_1", attempt);
      ui.set_focus(d, "cb_ok");
      ui.click(d, "cb_ok");
      EXPECT_TRUE(ui.is_open(d));
      EXPECT_EQ(ui.text(d, "sle_1"), attempt);
      EXPECT_EQ(ui.focus(d), "sle_1");
      EXPECT_EQ(code(), shown);
      ASSERT_FALSE(ui.messages().empty());
      EXPECT_EQ(ui.messages().back().title, "");
      EXPECT_EQ(ui.messages().back().text, "校验码输入不正确，请重新输入");
    }
    ui.type(d, "sle_1", shown);
    ui.click(d, "cb_ok");
  });
  EXPECT_EQ(answer, "1");
  EXPECT_EQ(ui.messages().size(), 5u);
}

TEST_F(CheckCodeDialog, CancelAndEveryOtherCloseAnswerZero) {
  EXPECT_EQ(run([&](ui::WInputCheckNum& d) { ui.click(d, "cb_cancel"); }), "0");
  EXPECT_EQ(run([&](ui::WInputCheckNum& d) {
              ui.type(d, "sle_1", code());
              ui.click(d, "cb_cancel");
            }),
            "0");
  // Closed without any button (the dialog has no close box: the window is closed for it).
  EXPECT_EQ(run([&](ui::WInputCheckNum& d) { ui.close_window(d); }), "0");
  EXPECT_EQ(run([&](ui::WInputCheckNum&) {}), "0");
}

TEST_F(CheckCodeDialog, HasNoTitleBarAndNoCloseBox) {
  rt::WindowDesign design = ui::w_input_check_num_design();
  EXPECT_FALSE(design.title_bar);
  EXPECT_FALSE(design.control_menu);
  EXPECT_FALSE(design.border);
  EXPECT_EQ(design.width, 1829);
  EXPECT_EQ(design.height, 832);
}

}  // namespace
