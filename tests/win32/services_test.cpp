// The services around the windows: choosers, texts, progress, the program's start and icon,
// and the test operator's own promise never to hang a test.
#include <vector>

#include "runtime/win32/control_painting.h"
#include "runtime/win32/wide_text.h"
#include "runtime/win32/win32_application.h"
#include "win32_fixture.h"
// after windows.h, which it builds on
#include <commctrl.h>

namespace {

using rt::win32::window_text;
using sample::TestWindow;

class Win32Services : public Win32UiTest {
 protected:
  // The tooltip text a control of the window shows; empty when it has none.
  std::wstring tip_of(const rt::Window& window, const char* name) {
    struct Search {
      HWND owner;
      HWND tips = nullptr;
    } search{ui.handle(window)};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND candidate, LPARAM data) WINAPI -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          wchar_t class_name[64] = {};
          GetClassNameW(candidate, class_name, 64);
          if (lstrcmpiW(class_name, TOOLTIPS_CLASSW) == 0 &&
              GetWindow(candidate, GW_OWNER) == s->owner)
            s->tips = candidate;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.tips == nullptr) return L"(no tooltip window)";
    wchar_t text[1024] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = search.owner;
    tool.uId = static_cast<UINT_PTR>(GetDlgCtrlID(control(window, name)));
    if (!SendMessageW(search.tips, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)))
      return L"";
    tool.lpszText = text;
    SendMessageW(search.tips, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
    return text;
  }
};

TEST_F(Win32Services, ChoosersCarryTheTitleAndReturnNothingWhenCancelled) {
  std::string folder = "old", path = "old", name = "old";
  std::string folder_title, file_title;
  win32_operator::Script op(ui);
  op.cancel_chooser(&folder_title).cancel_chooser(&file_title);
  op.start();
  EXPECT_EQ(ui.choose_folder("Select Database File", folder), 0);
  EXPECT_EQ(ui.choose_file("选择模板", path, name), 0);
  EXPECT_TRUE(op.succeeded()) << op.failure();
  EXPECT_EQ(folder_title, "Select Database File");
  EXPECT_EQ(file_title, "选择模板");
  EXPECT_EQ(folder, "");
  EXPECT_EQ(path, "");
  EXPECT_EQ(name, "");
}

TEST_F(Win32Services, ChoosersReturnTheFullPathChosen) {
  wchar_t temporary[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temporary);
  const std::string folder_path = rt::win32::narrow(temporary) + "选择 测试";
  const std::string file_path = folder_path + "\\verava9.dat";
  CreateDirectoryW(rt::win32::wide(folder_path).c_str(), nullptr);
  CloseHandle(CreateFileW(rt::win32::wide(file_path).c_str(), GENERIC_WRITE, 0, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  std::string folder, path, name;
  win32_operator::Script op(ui);
  op.choose_path(folder_path).choose_path(file_path);
  op.start();
  EXPECT_EQ(ui.choose_folder("Select Database File", folder), 1);
  EXPECT_EQ(ui.choose_file("Select Database File", path, name), 1);
  EXPECT_TRUE(op.succeeded()) << op.failure();
  EXPECT_EQ(folder, folder_path);
  EXPECT_EQ(path, file_path);
  EXPECT_EQ(name, "verava9.dat");
  DeleteFileW(rt::win32::wide(file_path).c_str());
  RemoveDirectoryW(rt::win32::wide(folder_path).c_str());
}

TEST_F(Win32Services, TextsRoundTripAndTypedTextsStayReadable) {
  TestWindow w(sample::main_window());
  w.on_open = [&] {
    ui.set_text(w, "sle_sa", "管理员 sa");
    ui.set_text(w, "mle_1", "none开始安装系统数据库...\r\n正在连接\r\n");
    ui.set_text(w, "st_info", "状态 & 原因");
  };
  win32_operator::Script op(ui);
  op.wait_for_window("w_main")
      .call([&] {
        EXPECT_EQ(window_text(control(w, "sle_sa")), L"管理员 sa");
        EXPECT_EQ(ui.text(w, "sle_sa"), "管理员 sa");
        EXPECT_EQ(SendMessageW(control(w, "mle_1"), EM_GETLINECOUNT, 0, 0), 3);
        EXPECT_EQ(ui.text(w, "mle_1"), "none开始安装系统数据库...\r\n正在连接\r\n");
        EXPECT_EQ(ui.text(w, "st_info"), "状态 & 原因");

        // A status too long for its box keeps its whole text as a tooltip.
        EXPECT_EQ(tip_of(w, "st_info"), L"");
        std::string error = "安装失败:";
        for (int i = 0; i < 12; ++i) error += "[Microsoft][ODBC Driver 18 for SQL Server] 错误 ";
        ui.set_text(w, "st_info", error);
        EXPECT_EQ(tip_of(w, "st_info"), rt::win32::wide(error));
        ui.set_text(w, "st_info", "安装新数据库成功！");
        EXPECT_EQ(tip_of(w, "st_info"), L"");
        EXPECT_EQ(tip_of(w, "st_8"), L"");
        // The password field masks what is typed; the others do not.
        EXPECT_NE(SendMessageW(control(w, "sle_password"), EM_GETPASSWORDCHAR, 0, 0), 0);
        EXPECT_EQ(SendMessageW(control(w, "sle_sa"), EM_GETPASSWORDCHAR, 0, 0), 0);
      })
      .type("sle_password", "p@ss;} 密")
      .type("mle_1", "x")
      .close_window();
  run(w, op);
  EXPECT_EQ(ui.text(w, "sle_password"), "p@ss;} 密");
  EXPECT_EQ(ui.text(w, "mle_1"), "none开始安装系统数据库...\r\n正在连接\r\nx");
}

TEST_F(Win32Services, ColoursBordersAndProgressAsDrawn) {
  TestWindow w(sample::main_window());
  w.on_open = [&] { sample::narrow_like_the_installer(ui, w); };  // all on screen
  std::vector<COLORREF> status_fill;
  // The colour drawn at a point of a window or control, in parts of its width and height.
  auto pixel_of = [&](HWND drawn, double across, double down) {
    RedrawWindow(ui.handle(w), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT r;
    GetClientRect(drawn, &r);
    HDC dc = GetDC(drawn);
    const COLORREF colour =
        GetPixel(dc, static_cast<int>(r.right * across), static_cast<int>(r.bottom * down));
    ReleaseDC(drawn, dc);
    return colour;
  };
  auto pixel = [&](const char* name, double across, double down) {
    return pixel_of(control(w, name), across, down);
  };
  const COLORREF light_grey = RGB(206, 207, 206), light_blue = RGB(166, 202, 240);
  win32_operator::Script op(ui);
  op.wait_for_window("w_main")
      .call([&] {
        auto style = [&](const char* name) {
          return GetWindowLongPtrW(control(w, name), GWL_STYLE);
        };
        auto ex_style = [&](const char* name) {
          return GetWindowLongPtrW(control(w, name), GWL_EXSTYLE);
        };
        EXPECT_TRUE(ex_style("st_7") & WS_EX_CLIENTEDGE);  // 3D lowered
        EXPECT_TRUE(style("st_info") & WS_BORDER);         // a plain box
        EXPECT_FALSE((style("st_2") & WS_BORDER) || (ex_style("st_2") & WS_EX_CLIENTEDGE));
        EXPECT_TRUE(ex_style("sle_sa") & WS_EX_CLIENTEDGE);
        EXPECT_EQ(style("mle_1") & (WS_HSCROLL | WS_VSCROLL), WS_HSCROLL | WS_VSCROLL);
        EXPECT_EQ(style("st_8") & SS_TYPEMASK, SS_CENTER);
        EXPECT_EQ(style("st_2") & SS_TYPEMASK, SS_RIGHT);

        // The colours the controls are given to draw with.
        HDC dc = CreateCompatibleDC(nullptr);
        auto answer = [&](UINT message, const char* name, COLORREF text, COLORREF background) {
          SCOPED_TRACE(name);
          auto brush = reinterpret_cast<HBRUSH>(
              SendMessageW(ui.handle(w), message, reinterpret_cast<WPARAM>(dc),
                           reinterpret_cast<LPARAM>(control(w, name))));
          LOGBRUSH fill{};
          GetObjectW(brush, sizeof(fill), &fill);
          EXPECT_EQ(GetTextColor(dc), text);
          EXPECT_EQ(GetBkColor(dc), background);
          EXPECT_EQ(fill.lbColor, background);
        };
        answer(WM_CTLCOLORSTATIC, "st_8", RGB(0, 0, 255), light_blue);
        answer(WM_CTLCOLORSTATIC, "rb_2", RGB(0, 0, 255), GetSysColor(COLOR_INACTIVEBORDER));
        answer(WM_CTLCOLORSTATIC, "st_2", GetSysColor(COLOR_WINDOWTEXT), light_grey);
        answer(WM_CTLCOLOREDIT, "sle_sa", GetSysColor(COLOR_WINDOWTEXT), RGB(255, 255, 255));
        answer(WM_CTLCOLOREDIT, "mle_1", GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOW));
        DeleteDC(dc);

        // What reaches the screen: the window, a group box's inside, the title band.
        const RECT below_status = box(w, "st_info");
        EXPECT_EQ(pixel_of(ui.handle(w), 0.5,
                           (below_status.bottom + 3.0) / ui.units().y_pixels(w.design().height)),
                  light_grey);
        EXPECT_EQ(pixel("gb_2", 0.9, 0.5), GetSysColor(COLOR_INACTIVEBORDER));
        EXPECT_EQ(pixel("gb_1", 0.5, 0.97), light_grey);
        EXPECT_EQ(pixel("st_8", 0.05, 0.5), light_blue);

        ui.set_progress(w, "st_info", 40);
        status_fill = {pixel("st_info", 0.2, 0.8), pixel("st_info", 0.6, 0.8)};
        ui.set_progress(w, "st_info", -1);
        status_fill.push_back(pixel("st_info", 0.2, 0.8));
      })
      .close_window();
  run(w, op);
  const COLORREF fill = rt::win32::progress_fill(light_blue, RGB(0, 0, 255));
  EXPECT_NE(fill, light_blue);
  EXPECT_EQ(status_fill, (std::vector<COLORREF>{fill, light_blue, light_blue}));
}

// The program's icon is resource 1000 with 16, 32, 48 and 64 pixel images at 32 bits.
TEST(Win32Start, RunsTheProgramWithTheWin32ServiceAndItsIcon) {
  bool got_win32_ui = false;
  EXPECT_EQ(rt::run_with_win32([&](rt::Ui& ui) {
              got_win32_ui = dynamic_cast<rt::Win32Ui*>(&ui) != nullptr;
              return 7;
            }),
            7);
  EXPECT_TRUE(got_win32_ui);

#pragma pack(push, 2)
  struct IconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
  };
  struct IconGroup {
    WORD reserved, type, count;
    IconEntry entries[1];
  };
#pragma pack(pop)
  HMODULE program = GetModuleHandleW(nullptr);
  HRSRC resource = FindResourceW(program, MAKEINTRESOURCEW(1000), MAKEINTRESOURCEW(14));
  ASSERT_NE(resource, nullptr);
  const auto* group = static_cast<const IconGroup*>(LockResource(LoadResource(program, resource)));
  std::vector<std::pair<int, int>> images;
  for (int i = 0; i < group->count; ++i)
    images.emplace_back(group->entries[i].width, group->entries[i].bits);
  std::sort(images.begin(), images.end());
  EXPECT_EQ(images, (std::vector<std::pair<int, int>>{{16, 32}, {32, 32}, {48, 32}, {64, 32}}));
}

TEST(Win32Operator, StepThatCannotActFailsAndClosesTheWindows) {
  rt::Win32Ui ui;
  TestWindow w(sample::main_window());
  win32_operator::Script op(ui, std::chrono::milliseconds(300));
  op.wait_for_window("w_main").wait_for_window("w_input_check_num").click("cb_1");
  op.start();
  EXPECT_TRUE(ui.open_window(w));  // returns: the script closed the window
  EXPECT_FALSE(op.succeeded());
  EXPECT_NE(op.failure().find("w_input_check_num"), std::string::npos) << op.failure();
  EXPECT_EQ(w.close_queries, 1);
  EXPECT_TRUE(w.clicks.empty());
}

}  // namespace
