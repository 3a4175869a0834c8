#include "runtime/win32/control_painting.h"

#include <uxtheme.h>
#include <vssym32.h>

#include <string>

#include "runtime/win32/wide_text.h"

namespace rt::win32 {

namespace {

BYTE blend(BYTE from, BYTE to) { return static_cast<BYTE>((from * 4 + to) / 5); }

UINT static_text_format(HWND hwnd) {
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  UINT format = DT_NOPREFIX | DT_EXPANDTABS;
  switch (style & SS_TYPEMASK) {
    case SS_CENTER:
      format |= DT_CENTER;
      break;
    case SS_RIGHT:
      format |= DT_RIGHT;
      break;
    default:
      break;
  }
  format |= (style & SS_CENTERIMAGE) ? DT_VCENTER | DT_SINGLELINE : DT_WORDBREAK;
  return format;
}

int radio_state(bool checked, bool enabled, UINT item_state) {
  if (!enabled) return checked ? RBS_CHECKEDDISABLED : RBS_UNCHECKEDDISABLED;
  if (item_state & CDIS_SELECTED) return checked ? RBS_CHECKEDPRESSED : RBS_UNCHECKEDPRESSED;
  if (item_state & CDIS_HOT) return checked ? RBS_CHECKEDHOT : RBS_UNCHECKEDHOT;
  return checked ? RBS_CHECKEDNORMAL : RBS_UNCHECKEDNORMAL;
}

}  // namespace

COLORREF progress_fill(COLORREF background, COLORREF text) {
  return RGB(blend(GetRValue(background), GetRValue(text)),
             blend(GetGValue(background), GetGValue(text)),
             blend(GetBValue(background), GetBValue(text)));
}

void paint_static_with_progress(HWND hwnd, const Win32Control& control, Brushes& brushes) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  RECT client;
  GetClientRect(hwnd, &client);
  const ControlDesign& design = control.design();
  FillRect(dc, &client, brushes.brush(design.background));

  const COLORREF text_colour = colour_ref(design.text_colour);
  RECT done = client;
  done.right = client.left + (client.right - client.left) * control.progress() / 100;
  HBRUSH fill = CreateSolidBrush(progress_fill(colour_ref(design.background), text_colour));
  FillRect(dc, &done, fill);
  DeleteObject(fill);

  HGDIOBJ previous =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, IsWindowEnabled(hwnd) ? text_colour : GetSysColor(COLOR_GRAYTEXT));
  std::wstring text = window_text(hwnd);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, static_text_format(hwnd));
  SelectObject(dc, previous);
  EndPaint(hwnd, &paint);
}

void paint_group_box(HWND hwnd, const Win32Control& control, Brushes& brushes) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  RECT client;
  GetClientRect(hwnd, &client);
  const ControlDesign& design = control.design();
  HBRUSH background = brushes.brush(design.background);
  FillRect(dc, &client, background);

  HGDIOBJ previous =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
  const std::wstring caption = window_text(hwnd);
  RECT caption_box{};
  if (!caption.empty())
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &caption_box,
              DT_SINGLELINE | DT_CALCRECT);
  RECT frame = client;
  frame.top += (caption_box.bottom - caption_box.top) / 2;
  const bool enabled = IsWindowEnabled(hwnd) != FALSE;
  if (HTHEME theme = GetWindowTheme(hwnd))
    DrawThemeBackground(theme, dc, BP_GROUPBOX, enabled ? GBS_NORMAL : GBS_DISABLED, &frame,
                        nullptr);
  else
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);

  if (!caption.empty()) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    OffsetRect(&caption_box, client.left + metrics.tmAveCharWidth, client.top);
    caption_box.right += 2 * metrics.tmAveCharWidth / 3;  // a little room either side
    FillRect(dc, &caption_box, background);
    OffsetRect(&caption_box, metrics.tmAveCharWidth / 3, 0);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, enabled ? colour_ref(design.text_colour) : GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &caption_box,
              DT_SINGLELINE | DT_HIDEPREFIX);
  }
  SelectObject(dc, previous);
  EndPaint(hwnd, &paint);
}

LRESULT draw_radio_button(const NMCUSTOMDRAW& draw, const Win32Control& control, Brushes& brushes) {
  HWND hwnd = draw.hdr.hwndFrom;
  HTHEME theme = GetWindowTheme(hwnd);
  if (draw.dwDrawStage != CDDS_PREPAINT || theme == nullptr) return CDRF_DODEFAULT;

  HDC dc = draw.hdc;
  const ControlDesign& design = control.design();
  RECT box = draw.rc;
  FillRect(dc, &box, brushes.brush(design.background));

  const bool enabled = IsWindowEnabled(hwnd) != FALSE;
  const bool checked = SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
  const int state = radio_state(checked, enabled, draw.uItemState);
  SIZE glyph{13, 13};
  GetThemePartSize(theme, dc, BP_RADIOBUTTON, state, nullptr, TS_DRAW, &glyph);
  RECT mark{box.left, box.top + (box.bottom - box.top - glyph.cy) / 2, box.left + glyph.cx, 0};
  mark.bottom = mark.top + glyph.cy;
  DrawThemeBackground(theme, dc, BP_RADIOBUTTON, state, &mark, nullptr);

  HGDIOBJ previous =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
  const LRESULT ui_state = SendMessageW(hwnd, WM_QUERYUISTATE, 0, 0);
  UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
  if (ui_state & UISF_HIDEACCEL) format |= DT_HIDEPREFIX;
  RECT text_box = box;
  text_box.left = mark.right + glyph.cx / 3;
  const std::wstring text = window_text(hwnd);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, enabled ? colour_ref(design.text_colour) : GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &text_box, format);
  if ((draw.uItemState & CDIS_FOCUS) && !(ui_state & UISF_HIDEFOCUS)) {
    RECT measured{};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured, format | DT_CALCRECT);
    const int top = text_box.top + (text_box.bottom - text_box.top - measured.bottom) / 2;
    RECT focus{text_box.left, top, text_box.left + measured.right, top + measured.bottom};
    InflateRect(&focus, 1, 1);
    DrawFocusRect(dc, &focus);
  }
  SelectObject(dc, previous);
  return CDRF_SKIPDEFAULT;
}

}  // namespace rt::win32
