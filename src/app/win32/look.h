#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "app/window_core/export_window_texts.h"

namespace tally::win32 {

// UTF-8 inside, UTF-16 at the Windows API, by platform/paths.h's rule; a
// line break of the shared texts is "\r\n" in a multi-line edit box
// (with_returns).
std::wstring Wide(std::string_view utf8, bool with_returns = false);
std::string Utf8(std::wstring_view wide);

// A stock resource of Windows (IDC_ARROW, IDI_WARNING) by its number,
// whether the build defines UNICODE or not.
template <typename Name>
const wchar_t* Stock(Name name) {
  return MAKEINTRESOURCEW(reinterpret_cast<ULONG_PTR>(name));
}

// A window's text, whole.
std::wstring TextOf(HWND window);

// Places and sizes in twips, 1/1440 inch, as the shared tables give them:
// 15 twips a pixel at 96 dots per inch, and the screen's own density
// otherwise.
class Twips {
 public:
  Twips();
  int Px(int twips) const { return MulDiv(twips, dpi_, 1440); }
  int dpi() const { return dpi_; }

 private:
  int dpi_ = 96;
};

// The windows' font, Tahoma 8.25 point (bold for the buttons that say so),
// made once and kept for the life of the program.
HFONT WindowFont(bool bold = false);

// The width a title bar needs to show the caption whole: its text in the
// caption font of the system (the small one of a tool window) and room for
// the icon and the buttons.
int CaptionWidth(const std::wstring& caption, bool tool_window);

// Makes one child control of the tables (app/window_core) in the window,
// with its control id; a label's place is widened to its text.
HWND MakeControl(HWND parent, const window::ControlPlace& place, int id, const Twips& t);

// Puts a top-level window of that outer size in the middle of the work
// area of the screen (over `over` when it is given and shown), wholly
// inside it.
void Centre(HWND window, HWND over = nullptr);

// The program's icon: Windows' application icon until the program carries
// one of its own.
HICON ProductIcon(bool small);

}  // namespace tally::win32
