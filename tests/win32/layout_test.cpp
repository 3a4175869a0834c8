// How declared windows come out on screen: the unit mapping at the system DPI, the narrowed
// installer window, stacking, fonts, colours, borders and decorations.
#include <algorithm>
#include <map>
#include <string>

#include "runtime/win32/wide_text.h"
#include "win32_fixture.h"

namespace {

using rt::win32::wide;
using rt::win32::window_text;
using sample::TestWindow;

LONG_PTR style_of(HWND window) { return GetWindowLongPtrW(window, GWL_STYLE); }
LONG_PTR ex_style_of(HWND window) { return GetWindowLongPtrW(window, GWL_EXSTYLE); }

// The entry field each label of the installer window sits beside.
const std::map<std::string, std::string> kFieldOfLabel = {
    {"st_4", "sle_sqlserver"}, {"st_2", "sle_sqldbpath"}, {"st_3", "sle_sourcedb"},
    {"st_5", "sle_sa"},        {"st_6", "sle_password"},
};

TEST(Win32Units, BackendConvertsWithTheOneMappingAtTheSystemDpi) {
  rt::Win32Ui ui;
  const rt::WindowUnits units = ui.units();
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(units.dpi_x, GetDeviceCaps(screen, LOGPIXELSX));
  EXPECT_EQ(units.dpi_y, GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  // Back and forth within one pixel's worth of units.
  EXPECT_NEAR(ui.to_window_units(units.x_pixels(3131), rt::Axis::Horizontal), 3131,
              32.0 / 7 * 96 / units.dpi_x);
  EXPECT_NEAR(ui.to_window_units(units.y_pixels(1980), rt::Axis::Vertical), 1980,
              4.0 * 96 / units.dpi_y);
  int width = 0, height = 0;
  ASSERT_TRUE(ui.query_screen(width, height));
  EXPECT_EQ(width, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(height, GetSystemMetrics(SM_CYSCREEN));
}

class Win32Layout : public Win32UiTest {};

TEST_F(Win32Layout, NarrowedInstallerWindowIsPlacedInPixelsFromTheMapping) {
  TestWindow w(sample::main_window());
  w.on_open = [&] { sample::narrow_like_the_installer(ui, w); };
  win32_operator::Script op(ui);
  op.wait_for_window("w_main")
      .call([&] {
        HWND window = ui.handle(w);
        const rt::WindowUnits units = ui.units();
        RECT client;
        GetClientRect(window, &client);
        EXPECT_EQ(client.right, units.x_pixels(3131));
        EXPECT_EQ(client.bottom, units.y_pixels(1980));
        if (units.dpi_x == 96 && units.dpi_y == 96) {
          EXPECT_EQ(client.right, 685);
          EXPECT_EQ(client.bottom, 495);
        }
        EXPECT_EQ(window_text(window), L"KorvaneV10");

        for (const auto& c : w.design().controls) {
          SCOPED_TRACE(c.name);
          const RECT r = box(w, c.name);
          EXPECT_EQ(r.left, units.x_pixels(c.x));
          EXPECT_EQ(r.top, units.y_pixels(c.y));
          EXPECT_EQ(r.bottom - r.top, units.y_length(c.y, c.height));
          if (auto field = kFieldOfLabel.find(c.name); field != kFieldOfLabel.end())
            EXPECT_EQ(r.right, box(w, field->second).left);  // ends where its field begins
          else
            EXPECT_EQ(r.right - r.left, units.x_length(c.x, c.width));
          if (c.name == "mle_1")
            EXPECT_GE(r.left, client.right);  // the running log lies outside
          else
            EXPECT_LE(r.right, client.right);
        }

        // Centred on the work area of the primary screen.
        RECT frame, area;
        GetWindowRect(window, &frame);
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        EXPECT_NEAR((frame.left + frame.right) / 2, (area.left + area.right) / 2, 1);
        EXPECT_NEAR((frame.top + frame.bottom) / 2, (area.top + area.bottom) / 2, 1);
      })
      .close_window();
  run(w, op);
}

TEST_F(Win32Layout, DecorationsOfBothWindows) {
  TestWindow main(sample::main_window());
  TestWindow check(sample::check_dialog());
  main.on_click = [&](std::string_view) { ui.open_window(check); };
  win32_operator::Script op(ui);
  op.wait_for_window("w_main")
      .call([&] {
        HWND window = ui.handle(main);
        const LONG_PTR style = style_of(window);
        EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
        EXPECT_TRUE(style & WS_SYSMENU);
        EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
        HMENU menu = GetSystemMenu(window, FALSE);
        EXPECT_NE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(-1));
        for (UINT command : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE})
          EXPECT_EQ(GetMenuState(menu, command, MF_BYCOMMAND), static_cast<UINT>(-1)) << command;
        EXPECT_TRUE(ex_style_of(window) & WS_EX_APPWINDOW);  // a taskbar button of its own
        // The program's icon, from resource 1000.
        EXPECT_NE(GetClassLongPtrW(window, GCLP_HICON), 0);
        EXPECT_NE(GetClassLongPtrW(window, GCLP_HICONSM), 0);
      })
      .click("cb_1")
      .wait_for_window("w_input_check_num")
      .call([&] {
        HWND dialog = ui.handle(check);
        const LONG_PTR style = style_of(dialog);
        EXPECT_TRUE(style & WS_POPUP);
        EXPECT_FALSE(style & (WS_CAPTION | WS_BORDER | WS_SYSMENU | WS_THICKFRAME));
        EXPECT_FALSE(ex_style_of(dialog) & (WS_EX_APPWINDOW | WS_EX_CLIENTEDGE));
        RECT client, frame;
        GetClientRect(dialog, &client);
        GetWindowRect(dialog, &frame);
        EXPECT_EQ(client.right, ui.units().x_pixels(1829));
        EXPECT_EQ(client.bottom, ui.units().y_pixels(832));
        EXPECT_EQ(frame.right - frame.left, client.right);  // no frame at all
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), ui.handle(main));
      })
      .close_window()
      .wait_for_window("w_main")
      .close_window();
  run(main, op);
}

TEST_F(Win32Layout, OverlappingControlsStackInCreationOrder) {
  TestWindow w(sample::main_window());
  win32_operator::Script op(ui);
  op.wait_for_window("w_main")
      .call([&] {
        HWND window = ui.handle(w);
        // The native stacking, from the top, is the creation order.
        std::vector<std::string> stacked;
        for (HWND c = GetWindow(window, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
          for (const auto& d : w.design().controls)
            if (ui.control(w, d.name) == c) stacked.push_back(d.name);
          EXPECT_TRUE(style_of(c) & WS_CLIPSIBLINGS);  // drawn in that order too
        }
        std::vector<std::string> created;
        for (const auto& d : w.design().controls) created.push_back(d.name);
        EXPECT_EQ(stacked, created);

        const std::pair<const char*, const char*> upper_lower[] = {
            {"st_8", "st_7"}, {"rb_1", "gb_2"}, {"rb_3", "gb_2"},
            {"st_2", "gb_1"}, {"cb_3", "gb_1"}, {"sle_sa", "gb_1"},
        };
        for (const auto& [upper, lower] : upper_lower) {
          RECT both;
          const RECT a = box(w, upper), b = box(w, lower);
          if (!IntersectRect(&both, &a, &b)) {
            ADD_FAILURE() << upper << " does not overlap " << lower;
            continue;
          }
          const POINT middle{(both.left + both.right) / 2, (both.top + both.bottom) / 2};
          EXPECT_EQ(ChildWindowFromPointEx(window, middle, CWP_SKIPINVISIBLE), control(w, upper))
              << upper;
        }
      })
      .close_window();
  run(w, op);
}

TEST_F(Win32Layout, FontsAreTheDesignedFacesInGb2312AtTheirPointSizesAndTextsFit) {
  for (const auto& design : {sample::main_window(), sample::check_dialog()}) {
    TestWindow w(design);
    win32_operator::Script op(ui);
    op.wait_for_window(design.name)
        .call([&] {
          HDC dc = GetDC(ui.handle(w));
          for (const auto& c : design.controls) {
            SCOPED_TRACE(c.name);
            auto font = reinterpret_cast<HFONT>(SendMessageW(control(w, c.name), WM_GETFONT, 0, 0));
            LOGFONTW asked{};
            ASSERT_EQ(GetObjectW(font, sizeof(asked), &asked), static_cast<int>(sizeof(asked)));
            EXPECT_EQ(std::wstring(asked.lfFaceName), wide(c.font.face));
            EXPECT_EQ(asked.lfCharSet, GB2312_CHARSET);
            EXPECT_EQ(asked.lfHeight, -ui.units().font_pixels(c.font.points));
            EXPECT_EQ(asked.lfWeight, c.font.weight);

            // The font found draws every character of the designed text: no empty boxes.
            HGDIOBJ previous = SelectObject(dc, font);
            EXPECT_EQ(GetTextCharset(dc), GB2312_CHARSET);
            const std::wstring text = wide(c.text);
            std::vector<WORD> glyphs(text.size());
            GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                             GGI_MARK_NONEXISTING_GLYPHS);
            for (std::size_t i = 0; i < text.size(); ++i)
              EXPECT_NE(glyphs[i], 0xFFFF) << "no glyph for U+" << std::hex << int(text[i]);

            // And fits its control: a label, a caption or a choice cut off loses its end.
            using Kind = rt::ControlKind;
            if (c.kind == Kind::StaticText || c.kind == Kind::CommandButton ||
                c.kind == Kind::RadioButton) {
              std::wstring shown = text;
              std::erase(shown, L'&');  // the mnemonic's mark is not drawn
              SIZE extent{};
              GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &extent);
              RECT room;
              GetClientRect(control(w, c.name), &room);
              if (c.kind == Kind::RadioButton) room.right -= GetSystemMetrics(SM_CXMENUCHECK);
              EXPECT_LE(extent.cx, room.right);
              EXPECT_LE(extent.cy, room.bottom);
            }
            SelectObject(dc, previous);
          }
          ReleaseDC(ui.handle(w), dc);
        })
        .close_window();
    run(w, op);
  }
}

}  // namespace
