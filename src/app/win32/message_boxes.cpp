/*
 * Shows a modal box with an icon, a wrapped text, one or two buttons and a pane of details that
 * can be folded away, and returns the answer. RunBox lays the box out, disables the owner and runs
 * a message loop of its own; BoxProc turns clicks, Esc and the close button into an answer through
 * Finish, which ends that loop. The OpenBox lives on RunBox's stack and is reached through
 * GWLP_USERDATA, set after the window is made and cleared before it is destroyed, so BoxProc has
 * to allow for null. An answer of 0 means the box is still open.
 */
#include "app/win32/message_boxes.h"

#include <algorithm>

#include "app/win32/look.h"

namespace tally::win32 {
namespace {

using window::BoxText;
using window::MessageIcon;

// One open box: its window and what ends it.
struct OpenBox {
  const BoxText* box = nullptr;
  bool question = false;
  int answer = 0;  // IDOK, IDYES or IDNO once it is closed
  bool details_shown = false;
  HWND text = nullptr, pane = nullptr, details_button = nullptr;
  HWND buttons[2] = {};
  int shown_height = 0, folded_height = 0;  // the outer heights with the pane and without
};

// Sizes in pixels, used as they are and not scaled through Twips.
constexpr int kMargin = 11;
constexpr int kButtonWidth = 86, kButtonHeight = 24;
constexpr int kTextMostWidth = 460;
constexpr int kDetailLines = 20;

OpenBox* BoxOf(HWND w) { return reinterpret_cast<OpenBox*>(GetWindowLongPtrW(w, GWLP_USERDATA)); }

void Finish(HWND w, int answer) {
  // The first answer stands; a later click or close does not change it.
  if (OpenBox* b = BoxOf(w); b != nullptr && b->answer == 0) b->answer = answer;
  // The box's loop waits in GetMessage, which a message sent from another
  // thread does not end: a posted one does.
  PostMessageW(w, WM_NULL, 0, 0);
}

void ToggleDetails(HWND w, OpenBox& b) {
  b.details_shown = !b.details_shown;
  ShowWindow(b.pane, b.details_shown ? SW_SHOW : SW_HIDE);
  SetWindowTextW(b.details_button, b.details_shown ? Wide(window::kHideDetails).c_str() : Wide(window::kShowDetails).c_str());
  RECT r{};
  GetWindowRect(w, &r);
  const int height = b.details_shown ? b.shown_height : b.folded_height;
  // Grown downwards: moved up as far as it takes to keep its bottom on the screen.
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  int top = r.top;
  // With the area's bottom at 1000, a box at 700 that grows to 500 moves up to 500. One taller
  // than the area starts at its top, so the title bar stays in reach.
  if (top + height > area.bottom) top = std::max<int>(area.top, area.bottom - height);
  SetWindowPos(w, nullptr, r.left, top, r.right - r.left, height, SWP_NOZORDER);
}

LRESULT CALLBACK BoxProc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_COMMAND: {
      OpenBox* b = BoxOf(w);
      if (b == nullptr) break;
      const int id = LOWORD(wp);
      if (id == ModalMessageBoxes::kDetailsButton) {
        ToggleDetails(w, *b);
        return 0;
      }
      // A question has no OK button, so an IDOK that still arrives there counts as No.
      if (id == IDOK || id == IDYES || id == IDNO) Finish(w, b->question && id == IDOK ? IDNO : id);
      if (id == IDCANCEL) Finish(w, b->question ? IDNO : IDOK);  // Esc
      return 0;
    }
    case DM_GETDEFID:
      // IsDialogMessageW asks for this when Enter is pressed and no button has the focus. A
      // question answers No, so a stray Enter does not agree to anything.
      if (OpenBox* b = BoxOf(w)) return MAKELRESULT(b->question ? IDNO : IDOK, DC_HASDEFID);
      break;
    case WM_CLOSE:
      // Records an answer and leaves the window alone; RunBox destroys it after its loop has
      // ended.
      if (OpenBox* b = BoxOf(w)) Finish(w, b->question ? IDNO : IDOK);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(w, message, wp, lp);
}

void RegisterBoxClass() {
  // The static is set on the first call alone, so the class is registered once however many boxes
  // are opened.
  static const bool registered = [] {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = BoxProc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, Stock(IDC_ARROW));
    // Windows takes a system colour as a class background in the form of its number plus one.
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    c.lpszClassName = ModalMessageBoxes::kBoxClass;
    return RegisterClassExW(&c) != 0;
  }();
  (void)registered;
}

const wchar_t* IconName(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation: return Stock(IDI_INFORMATION);
    case MessageIcon::kWarning: return Stock(IDI_WARNING);
    case MessageIcon::kCritical: return Stock(IDI_ERROR);
  }
  return Stock(IDI_INFORMATION);
}

UINT BeepOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation: return MB_ICONINFORMATION;
    case MessageIcon::kWarning: return MB_ICONWARNING;
    case MessageIcon::kCritical: return MB_ICONERROR;
  }
  return MB_OK;
}

HWND Child(HWND parent, const wchar_t* window_class, const std::wstring& text, DWORD style, int id, RECT place,
           DWORD ex_style = 0) {
  // WS_VISIBLE is left to the caller, which lets the details pane start hidden.
  HWND c = CreateWindowExW(ex_style, window_class, text.c_str(), WS_CHILD | style, place.left, place.top,
                           place.right - place.left, place.bottom - place.top, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(WindowFont()), FALSE);
  return c;
}

// Makes the box, runs it until it is answered, and gives the answer.
int RunBox(HWND parent, const BoxText& box, bool question) {
  RegisterBoxClass();
  // The parent may be a control inside a window; the owner has to be the top-level window, as that
  // is the one to disable.
  HWND owner = parent != nullptr ? GetAncestor(parent, GA_ROOT) : nullptr;
  std::wstring title = Wide(box.title);
  if (title.empty() && owner != nullptr) title = TextOf(owner);
  const std::wstring text = Wide(box.text);
  OpenBox open;
  open.box = &box;
  open.question = question;

  // The text's size, wrapped at the box's widest.
  RECT text_rect{0, 0, kTextMostWidth, 0};
  HDC dc = GetDC(nullptr);
  const HGDIOBJ old = SelectObject(dc, WindowFont());
  // Sets the rectangle to the size the text needs, so a short text makes a narrow box. DT_NOPREFIX
  // matches the SS_NOPREFIX of the label, so that an ampersand is measured as it is drawn.
  DrawTextW(dc, text.c_str(), -1, &text_rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  const int icon = GetSystemMetrics(SM_CXICON);
  const bool details = !box.details.empty();
  const int buttons = question ? 2 : 1;
  int inside_width = kMargin + icon + kMargin + text_rect.right + kMargin;
  // Room for the row of buttons: a question with details needs at least 11 + 2 * 92 + 98 + 11 =
  // 304 pixels.
  inside_width = std::max(inside_width, kMargin + buttons * (kButtonWidth + 6) + (details ? kButtonWidth + 12 : 0) +
                                            kMargin);
  // As wide as the title needs.
  RECT frame_room{0, 0, 0, 0};
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const DWORD ex_style = WS_EX_DLGMODALFRAME;
  AdjustWindowRectEx(&frame_room, style, FALSE, ex_style);
  const int frame_width = frame_room.right - frame_room.left;
  // CaptionWidth gives an outer width, so the frame is taken off before it is compared with the
  // inside.
  inside_width = std::max(inside_width, CaptionWidth(title, false) - frame_width);
  // The heights build on each other from here. With an icon of 32 and a text of 26 pixels,
  // text_bottom is 43, buttons_top 58 and folded_inside 93; a line height of 13 makes the pane 268
  // and shown_inside 372.
  const int text_bottom = kMargin + std::max<int>(icon, text_rect.bottom);
  const int buttons_top = text_bottom + kMargin + 4;
  const int folded_inside = buttons_top + kButtonHeight + kMargin;
  const int pane_height = kDetailLines * tm.tmHeight + 8;
  const int shown_inside = folded_inside + pane_height + kMargin;
  open.folded_height = folded_inside + (frame_room.bottom - frame_room.top);
  open.shown_height = shown_inside + (frame_room.bottom - frame_room.top);

  HWND w = CreateWindowExW(ex_style, ModalMessageBoxes::kBoxClass, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                           inside_width + frame_width, open.folded_height, owner, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
  SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&open));
  HWND icon_control = Child(w, L"STATIC", L"", WS_VISIBLE | SS_ICON, -1, {kMargin, kMargin, kMargin + icon, kMargin + icon});
  SendMessageW(icon_control, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IconName(box.icon))), 0);
  open.text = Child(w, L"STATIC", text, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, ModalMessageBoxes::kTextId,
                    {kMargin + icon + kMargin, kMargin, kMargin + icon + kMargin + text_rect.right, kMargin + text_rect.bottom});
  // The buttons at the right, the details button at the left.
  const int ids[2] = {question ? IDYES : IDOK, IDNO};
  const wchar_t* captions[2] = {question ? L"&Yes" : L"OK", L"&No"};
  // The row ends one margin from the right edge: for an inside width of 304 and two buttons, x
  // starts at 304 - 11 - 172 - 6 = 115, and the second runs from 207 to 293.
  int x = inside_width - kMargin - buttons * kButtonWidth - (buttons - 1) * 6;
  for (int i = 0; i < buttons; ++i, x += kButtonWidth + 6) {
    const bool is_default = ids[i] == (question ? IDNO : IDOK);
    open.buttons[i] = Child(w, L"BUTTON", captions[i], WS_VISIBLE | WS_TABSTOP | (is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                            ids[i], {x, buttons_top, x + kButtonWidth, buttons_top + kButtonHeight});
  }
  if (details) {
    open.details_button = Child(w, L"BUTTON", Wide(window::kShowDetails), WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                ModalMessageBoxes::kDetailsButton,
                                {kMargin, buttons_top, kMargin + kButtonWidth + 12, buttons_top + kButtonHeight});
    // Made without WS_VISIBLE and placed below the folded height; ToggleDetails shows it and makes
    // the box taller. Its text needs returns, as a multi-line edit box breaks lines at "\r\n".
    open.pane = Child(w, L"EDIT", Wide(box.details, true),
                      WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_TABSTOP,
                      ModalMessageBoxes::kDetailsPane,
                      {kMargin, folded_inside, inside_width - kMargin, folded_inside + pane_height}, WS_EX_CLIENTEDGE);
  }
  Centre(w, owner);
  MessageBeep(question ? MB_ICONQUESTION : BeepOf(box.icon));
  // An owner that was already disabled, by an outer box for instance, is left so afterwards; only
  // the call that disabled it enables it again.
  const bool owner_was_enabled = owner != nullptr && IsWindowEnabled(owner);
  if (owner_was_enabled) EnableWindow(owner, FALSE);
  ShowWindow(w, SW_SHOW);
  // A question starts on No, the second button.
  SetFocus(open.buttons[question ? 1 : 0]);

  MSG msg;
  bool quit = false;
  // Fetches the messages of the whole thread, so the owner's timers and painting go on while the
  // box is open, and its handlers can run inside this call.
  while (open.answer == 0) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // 0 is WM_QUIT and -1 an error; either one ends the loop with no answer given.
    if (got <= 0) {
      quit = true;  // handed on once the box is gone
      break;
    }
    if (!IsDialogMessageW(w, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // The owner is enabled before the box is destroyed. With it still disabled, Windows would have
  // to activate some other window, perhaps one of another program.
  if (owner_was_enabled) EnableWindow(owner, TRUE);
  SetWindowLongPtrW(w, GWLP_USERDATA, 0);
  DestroyWindow(w);
  if (owner != nullptr) SetActiveWindow(owner);
  // This loop has used up the quit message, so it is posted again for the loop outside.
  if (quit) PostQuitMessage(static_cast<int>(msg.wParam));
  // A box ended by a quit counts as No for a question and as OK otherwise.
  return open.answer == 0 ? (question ? IDNO : IDOK) : open.answer;
}

}  // namespace

void ModalMessageBoxes::Show(HWND parent, const BoxText& box) { RunBox(parent, box, false); }

// True for Yes alone; Esc, the close button and a quit all come back as No.
bool ModalMessageBoxes::Ask(HWND parent, const BoxText& question) { return RunBox(parent, question, true) == IDYES; }

ModalMessageBoxes& ModalMessageBoxes::Instance() {
  static ModalMessageBoxes boxes;
  return boxes;
}

}  // namespace tally::win32
