/*
 * Turns the shared tables' captions, twips and control kinds into Win32 controls, fonts and pixel
 * sizes. Twips reads the density of the screen, and both the places MakeControl computes and the
 * height of WindowFont scale by it, so text and controls grow together. CaptionWidth and Centre
 * serve top-level windows: one gives the least width for a title, the other a place inside the
 * work area.
 */
#include "app/win32/look.h"

#include <algorithm>

#include "platform/paths.h"

namespace tally::win32 {

std::wstring Wide(std::string_view utf8, bool with_returns) {
  const std::wstring out = platform::Wide(utf8);
  if (!with_returns) return out;
  std::wstring crlf;
  crlf.reserve(out.size());
  for (const wchar_t c : out) {
    // "a\nb" becomes "a\r\nb". The input is expected to hold bare line feeds, since a return
    // already there is kept and another is added.
    if (c == L'\n') crlf += L'\r';
    crlf += c;
  }
  return crlf;
}

std::string Utf8(std::wstring_view wide) { return platform::Utf8(wide); }

std::wstring TextOf(HWND window) {
  // One more than the length, for the closing null. The length may be an overestimate, so the text
  // is then cut to the count really copied, which is 0 for an empty text or a failed call.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

Twips::Twips() {
  if (HDC dc = GetDC(nullptr)) {
    dpi_ = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
  }
  // A density of 0 would turn every size into 0 pixels, so 96 stands in.
  if (dpi_ <= 0) dpi_ = 96;
}

HFONT WindowFont(bool bold) {
  // 825 is the size in hundredths of a point and 7200 is an inch in the same unit: at 96 dots per
  // inch the height is -11.
  static const auto make = [](bool b) {
    // 8.25 point: the height of its characters in pixels, negative.
    const int height = -MulDiv(825, Twips().dpi(), 7200);
    return CreateFontW(height, 0, 0, 0, b ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
  };
  // The two handles are shared by everything that asks for them, so a caller must not delete one.
  static const HFONT regular = make(false);
  static const HFONT heavy = make(true);
  return bold ? heavy : regular;
}

namespace {

int TextWidth(HFONT font, const std::wstring& text) {
  HDC dc = GetDC(nullptr);
  const HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  // The old font goes back before the context is released; CaptionWidth deletes its font right
  // after, and a font still selected could not be deleted.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

}  // namespace

int CaptionWidth(const std::wstring& caption, bool tool_window) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  // The bold window font gives a least width, which stands alone when the system's metrics cannot
  // be read.
  int text = TextWidth(WindowFont(true), caption);
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    HFONT title = CreateFontIndirectW(tool_window ? &metrics.lfSmCaptionFont : &metrics.lfCaptionFont);
    text = std::max(text, TextWidth(title, caption));
    DeleteObject(title);
  }
  // The icon at the left and up to three buttons at the right, with their
  // margins.
  constexpr int kTitleBarFurniture = 110;
  return text + kTitleBarFurniture;
}

HWND MakeControl(HWND parent, const window::ControlPlace& place, int id, const Twips& t) {
  using Kind = window::ControlPlace::Kind;
  const wchar_t* window_class = L"STATIC";
  DWORD style = WS_CHILD | WS_VISIBLE;
  DWORD ex_style = 0;
  switch (place.kind) {
    case Kind::kButton: window_class = L"BUTTON"; style |= BS_PUSHBUTTON | WS_TABSTOP; break;
    case Kind::kCheckBox: window_class = L"BUTTON"; style |= BS_AUTOCHECKBOX | WS_TABSTOP; break;
    case Kind::kLabel: style |= SS_LEFT; break;
    case Kind::kDateBox:
      window_class = L"EDIT";
      style |= ES_AUTOHSCROLL | WS_TABSTOP;
      ex_style = WS_EX_CLIENTEDGE;
      break;
    case Kind::kList:
      window_class = L"LISTBOX";
      style |= LBS_NOINTEGRALHEIGHT | LBS_NOSEL | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP;
      ex_style = WS_EX_CLIENTEDGE;
      break;
  }
  const std::wstring caption = Wide(place.caption);
  int width = t.Px(place.width);
  const int height = t.Px(place.height);
  HFONT font = WindowFont(place.bold);
  if (place.kind == Kind::kLabel) {
    // Sized to its text, as a label that shows it whole.
    HDC dc = GetDC(parent);
    const HGDIOBJ old = SelectObject(dc, font);
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, caption.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(parent, dc);
    // A label grows to its text but never gets narrower than the table says.
    width = std::max<int>(width, r.right);
  }
  HWND control = CreateWindowExW(ex_style, window_class, caption.c_str(), style, t.Px(place.left), t.Px(place.top),
                                 width, height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  // Without this the control would draw in the old system font, not the one its label was measured
  // with.
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // Each check box starts ticked.
  if (place.kind == Kind::kCheckBox) SendMessageW(control, BM_SETCHECK, BST_CHECKED, 0);
  return control;
}

void Centre(HWND window, HWND over) {
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  RECT target = area;
  // With no visible window to centre over, the work area itself is the target.
  if (over != nullptr && IsWindowVisible(over)) GetWindowRect(over, &target);
  RECT frame{};
  GetWindowRect(window, &frame);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  int x = (target.left + target.right - width) / 2;
  int y = (target.top + target.bottom - height) / 2;
  // The right edge is limited first and the left edge last, so the left wins when the window is
  // too wide. In an area from 0 to 1000, a width of 1200 gives x = -100, then -200, then 0. The
  // next line does the same for the height.
  x = std::max<int>(std::min<int>(x, area.right - width), area.left);
  y = std::max<int>(std::min<int>(y, area.bottom - height), area.top);
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HICON ProductIcon(bool small) {
  // The icon resource 1 of the program, when it is built with one.
  const int size = small ? GetSystemMetrics(SM_CXSMICON) : GetSystemMetrics(SM_CXICON);
  if (auto* own = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size,
                                                 size, LR_DEFAULTCOLOR)))
    return own;
  return LoadIconW(nullptr, Stock(IDI_APPLICATION));
}

}  // namespace tally::win32
