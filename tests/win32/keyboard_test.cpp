// The keys of both windows as an operator of a Windows program uses them: mnemonics press
// their buttons at once, Tab follows the tab values, the arrow keys move the chain-mode
// choice, and Escape and Enter do nothing.
#include <string>
#include <vector>

#include "win32_fixture.h"

namespace {

using sample::TestWindow;

class Win32Keyboard : public Win32UiTest {
 protected:
  // The name of the control that has the keyboard focus.
  std::string focus(const rt::Window& window) {
    HWND focused = GetFocus();
    for (const auto& c : window.design().controls)
      if (ui.control(window, c.name) == focused) return c.name;
    return "(none)";
  }
};

TEST_F(Win32Keyboard, MnemonicsPressButtonsAtOnceButEnterAndEscapeDoNothing) {
  TestWindow w(sample::main_window());
  w.on_open = [&] { sample::narrow_like_the_installer(ui, w); };
  w.on_click = [&](std::string_view control) {
    if (control == "cb_2") ui.close_window(w);
  };
  win32_operator::Script op(ui);
  op.wait_for_window("w_main")
      .press_alt(L'i')
      .call([&] { EXPECT_EQ(w.clicks, std::vector<std::string>{"cb_1"}); })
      .press_key(VK_RETURN)  // in the first field
      .type("sle_sa", "sa")
      .press_key(VK_RETURN)
      .call([&] { ui.set_focus(w, "cb_1"); })
      .press_key(VK_RETURN)  // on a button
      .press_key(VK_ESCAPE)
      .call([&] { ui.set_focus(w, "sle_password"); })
      .press_key(VK_ESCAPE)
      .call([&] {
        EXPECT_EQ(w.clicks, std::vector<std::string>{"cb_1"});
        EXPECT_EQ(w.close_queries, 0);
        EXPECT_EQ(ui.text(w, "sle_sa"), "sa");
        ui.set_enabled(w, "cb_1", false);
      })
      .press_alt(L'I')  // a disabled button does not react
      .press_alt(L'e');
  run(w, op);
  EXPECT_EQ(w.clicks, (std::vector<std::string>{"cb_1", "cb_2"}));
  EXPECT_EQ(w.close_queries, 1);
}

TEST_F(Win32Keyboard, TabFollowsTheTabValuesAndReachesTheCheckedChoice) {
  TestWindow w(sample::main_window());
  w.on_open = [&] {
    sample::narrow_like_the_installer(ui, w);
    ui.set_text(w, "sle_sa", "sa");
  };
  std::vector<std::string> visited;
  DWORD selection = 0;
  win32_operator::Script op(ui);
  op.wait_for_window("w_main").call([&] { visited.push_back(focus(w)); });
  for (int i = 0; i < 10; ++i) {
    op.press_key(VK_TAB).call([&] {
      visited.push_back(focus(w));
      if (visited.back() == "sle_sa")
        selection = static_cast<DWORD>(SendMessageW(control(w, "sle_sa"), EM_GETSEL, 0, 0));
    });
  }
  op.close_window();
  run(w, op);
  // Ties in creation order; the running log, cut off by the narrowed window, is skipped; the
  // chain-mode choice comes last.
  EXPECT_EQ(visited, (std::vector<std::string>{"sle_sqlserver", "sle_sqldbpath", "sle_sourcedb",
                                               "sle_sa", "sle_password", "cb_2", "cb_1",
                                               "cb_selectfile", "cb_3", "rb_1", "sle_sqlserver"}));
  EXPECT_EQ(selection, MAKELONG(0, 2));  // a field reached by Tab has its text selected
}

TEST_F(Win32Keyboard, TheRadioButtonsAreOneGroupForKeysAndMouse) {
  TestWindow w(sample::main_window());
  auto checked = [&] {
    std::string names;
    for (const char* name : {"rb_1", "rb_2", "rb_3"})
      if (ui.checked(w, name)) names += name;
    return names;
  };
  auto tab_stop = [&](const char* name) {
    return (GetWindowLongPtrW(control(w, name), GWL_STYLE) & WS_TABSTOP) != 0;
  };
  std::vector<std::string> seen;
  auto note = [&] { seen.push_back(checked() + "/" + focus(w)); };
  win32_operator::Script op(ui);
  op.wait_for_window("w_main")
      .call([&] {
        EXPECT_EQ(checked(), "rb_1");
        // WS_GROUP starts the run of radio buttons (first created: rb_3) and the next control
        // ends it; only the checked one is a tab stop.
        EXPECT_TRUE(GetWindowLongPtrW(control(w, "rb_3"), GWL_STYLE) & WS_GROUP);
        EXPECT_FALSE(GetWindowLongPtrW(control(w, "rb_2"), GWL_STYLE) & WS_GROUP);
        EXPECT_FALSE(GetWindowLongPtrW(control(w, "rb_1"), GWL_STYLE) & WS_GROUP);
        EXPECT_TRUE(GetWindowLongPtrW(control(w, "st_8"), GWL_STYLE) & WS_GROUP);
        EXPECT_TRUE(tab_stop("rb_1"));
        EXPECT_FALSE(tab_stop("rb_2"));
        ui.set_focus(w, "rb_1");
      })
      .press_key(VK_RIGHT)
      .call(note)
      .press_key(VK_DOWN)
      .call(note)
      .press_key(VK_RIGHT)  // round to the first again
      .call(note)
      .press_key(VK_LEFT)
      .call(note)
      .press_key(VK_UP)
      .call(note)
      .click("rb_1")
      .call(note)
      .click("rb_3")
      .call([&] {
        note();
        EXPECT_TRUE(tab_stop("rb_3"));
        EXPECT_FALSE(tab_stop("rb_1"));
        ui.set_focus(w, "cb_3");
      })
      .press_key(VK_TAB)  // from the last tab stop before the choice
      .call(note)
      .close_window();
  run(w, op);
  EXPECT_EQ(seen, (std::vector<std::string>{"rb_2/rb_2", "rb_3/rb_3", "rb_1/rb_1", "rb_3/rb_3",
                                            "rb_2/rb_2", "rb_1/rb_1", "rb_3/rb_3", "rb_3/rb_3"}));
  EXPECT_TRUE(w.clicks.empty());  // radio buttons have no handlers
}

TEST_F(Win32Keyboard, CheckCodeDialogIgnoresEscapeAndEnter) {
  TestWindow w(sample::check_dialog());
  std::string first_focus;
  w.on_click = [&](std::string_view control) {
    if (control == "cb_cancel") ui.close_window(w);
  };
  win32_operator::Script op(ui);
  op.wait_for_window("w_input_check_num")
      .call([&] { first_focus = focus(w); })
      .type("sle_1", "12")
      .press_key(VK_RETURN)
      .press_key(VK_ESCAPE)
      .call([&] { ui.set_focus(w, "cb_ok"); })
      .press_key(VK_RETURN)
      .press_key(VK_ESCAPE)
      .call([&] {
        EXPECT_TRUE(w.clicks.empty());
        EXPECT_EQ(w.close_queries, 0);
        EXPECT_NE(ui.handle(w), nullptr);
      })
      .call([&] { ui.set_focus(w, "sle_1"); })
      .press_key(VK_TAB)  // the buttons share tab value 20: in creation order
      .call([&] { EXPECT_EQ(focus(w), "cb_cancel"); })
      .press_key(VK_SPACE);  // the key that does press a button
  run(w, op);
  EXPECT_EQ(first_focus, "sle_1");
  EXPECT_EQ(ui.text(w, "sle_1"), "12");
  EXPECT_EQ(w.clicks, std::vector<std::string>{"cb_cancel"});
  EXPECT_EQ(w.close_queries, 1);
}

}  // namespace
