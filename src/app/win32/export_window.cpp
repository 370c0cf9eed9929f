/*
 * Runs the master and day-book exports from a small Win32 window, on the thread that handles its
 * messages. Load opens the session before it makes a window; a button click goes through Handle to
 * its click method and on to Run, which disables the controls, lets the export call back into
 * SetProgress and ProcessEvents, and then shows how it ended. Because ProcessEvents dispatches
 * messages in the middle of a run, clicks and closes can arrive during one; running_, day_book_
 * and close_ carry them across. A null hwnd_ marks the window as closed, and Destroyed is where it
 * becomes null.
 */
#include "app/win32/export_window.h"

#include <cstring>
#include <iterator>

#include "app/win32/look.h"
#include "app/window_core/date_typing.h"
#include "app/window_core/run_end_text.h"
#include "exports/daybook/date_checks.h"
#include "exports/daybook/daybook_run.h"
#include "exports/masters/master_run.h"

namespace tally::win32 {
namespace {

using window::BoxText;
using window::kExportControls;

// Both timers belong to hwnd_ and are one-shot: Handle kills a timer at its first tick.
constexpr UINT_PTR kPendingProgressTimer = 1;
constexpr UINT_PTR kHintTimer = 2;
constexpr UINT kHintShown = 3000;  // ms

WNDPROC edit_proc = nullptr;  // the EDIT class's own, under the date boxes'

static_assert(std::size(window::kKindBoxNames) == std::size(kDayBookKinds), "a box for each kind");

}  // namespace

// While it lives a run is in progress: the buttons and the date boxes are
// disabled. Afterwards the focus is where it was before.
class ExportWindow::RunInProgress {
 public:
  // The focus is read in the initialiser list, before Enable(false) can take it away from the
  // clicked button.
  explicit RunInProgress(ExportWindow& w) : w_(w), focus_(GetFocus()) {
    w_.running_ = true;
    Enable(false);
  }
  ~RunInProgress() {
    Enable(true);
    w_.running_ = false;
    // The controls are enabled first, since a disabled one cannot take the focus. The handle is
    // checked because the messages handled during the run may have destroyed that window.
    if (focus_ != nullptr && IsWindow(focus_) && IsWindowEnabled(focus_)) SetFocus(focus_);
  }
  RunInProgress(const RunInProgress&) = delete;
  RunInProgress& operator=(const RunInProgress&) = delete;

 private:
  void Enable(bool on) {
    // The window can be destroyed while the run is still unwinding; then there is nothing to
    // enable.
    if (w_.hwnd_ == nullptr) return;
    for (const char* name : {"Command1", "Command2", "mskFrom", "mskTo"}) EnableWindow(w_.Control(name), on);
  }

  ExportWindow& w_;
  HWND focus_;
};

// The id follows from the place in the table: the third entry gets 1001 + 2 = 1003. An unknown
// name gives 0, an id no control of the table has, so Control then finds nothing.
int ExportWindow::Id(const char* name) {
  for (std::size_t i = 0; i < std::size(kExportControls); ++i)
    if (std::strcmp(kExportControls[i].name, name) == 0) return kFirstControlId + static_cast<int>(i);
  return 0;
}

HWND ExportWindow::Control(const char* name) const { return GetDlgItem(hwnd_, Id(name)); }

std::unique_ptr<ExportWindow> ExportWindow::Load(const Settings& settings, MessageBoxes& boxes, const Clock& clock) {
  std::unique_ptr<ExportSession> session;
  try {
    session = std::make_unique<ExportSession>(settings);
  } catch (const DatabaseOpenError& e) {
    boxes.Show(nullptr, window::CannotOpenBox(settings, e.failure()));
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<ExportWindow> w(
      new ExportWindow(std::move(session), boxes, window::ExportWindowCaption(settings.support_email)));
  const std::wstring today = Wide(TodayDdMmYy(clock));
  SetWindowTextW(w->Control("mskFrom"), today.c_str());
  SetWindowTextW(w->Control("mskTo"), today.c_str());
  return w;
}

ExportWindow::ExportWindow(std::unique_ptr<ExportSession> session, MessageBoxes& boxes, const std::string& caption)
    : session_(std::move(session)), boxes_(boxes) {
  RegisterWindowClassOf<ExportWindow>(kWindowClass);
  const Twips t;
  const std::wstring title = Wide(caption);
  // A fixed-size tool window with a close button and no minimise or
  // maximise; a long support address widens it, so that its caption is not cut.
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  const DWORD ex_style = WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT;
  RECT r{0, 0, t.Px(window::kExportWindowWidth), t.Px(window::kExportWindowHeight)};
  // The table gives the size of the inside; this turns it into the outer size that CreateWindowExW
  // takes.
  AdjustWindowRectEx(&r, style, FALSE, ex_style);
  const int width = std::max<int>(r.right - r.left, CaptionWidth(title, true));
  hwnd_ = CreateWindowExW(ex_style, kWindowClass, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, width,
                          r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  // In the order of the table, which is also the order of the Tab key.
  RECT inside{};
  GetClientRect(hwnd_, &inside);
  for (std::size_t i = 0; i < std::size(kExportControls); ++i) {
    window::ControlPlace place = kExportControls[i];
    HWND c = MakeControl(hwnd_, place, kFirstControlId + static_cast<int>(i), t);
    if (place.kind == window::ControlPlace::Kind::kDateBox) {
      SendMessageW(c, EM_SETLIMITTEXT, window::kDateBoxLength, 0);
      // Both date boxes get DateBoxProc in place of their own procedure. They are of the same
      // class, so the procedure saved from the first one serves both, and it must be kept because
      // DateBoxProc hands on to it whatever it does not handle.
      const auto previous = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ExportWindow::DateBoxProc)));
      if (edit_proc == nullptr) edit_proc = previous;
    }
  }
  // The status line takes the width of the window, so that a long text shows whole.
  HWND status = Control("lblMsg");
  RECT s{};
  GetWindowRect(status, &s);
  MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&s), 2);
  // MapWindowPoints has turned the label's screen place into one inside the window, so the width
  // runs from its left edge to a margin of 105 twips, 7 pixels at 96 dots per inch.
  SetWindowPos(status, nullptr, 0, 0, inside.right - s.left - t.Px(105), s.bottom - s.top, SWP_NOMOVE | SWP_NOZORDER);
  // The hint a refused character shows above its date box.
  hint_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, L"STATIC",
                          Wide(kDateFormReason).c_str(), WS_POPUP | WS_BORDER | SS_CENTER | SS_CENTERIMAGE, 0, 0, 10,
                          10, hwnd_, nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(hint_, WM_SETFONT, reinterpret_cast<WPARAM>(WindowFont()), FALSE);
}

ExportWindow::~ExportWindow() {
  if (hwnd_ != nullptr) {
    // Destroyed sets hwnd_ to null, so the handle is copied first. With hwnd_ null, a second call
    // of Destroyed returns at once.
    HWND w = hwnd_;
    Destroyed();
    DestroyWindow(w);
  }
}

void ExportWindow::Show() {
  Centre(hwnd_);
  ShowWindow(hwnd_, SW_SHOW);
  UpdateWindow(hwnd_);
  SetFocus(Control("Command1"));
}

void ExportWindow::RunUntilClosed() {
  // Destroyed posts the quit message just while this is set; a window destroyed outside the loop
  // leaves no WM_QUIT behind for another loop to trip over.
  in_loop_ = true;
  RunMessagesOf(hwnd_);
  in_loop_ = false;
}

LRESULT ExportWindow::Handle(UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wp) == BN_CLICKED) {
        if (LOWORD(wp) == Id("Command1")) Command1_Click();
        else if (LOWORD(wp) == Id("Command2")) Command2_Click();
        // A click on a kind's box during a day-book run: the run reads its
        // kinds as each starts.
        for (std::size_t i = 0; i < std::size(kDayBookKinds); ++i)
          if (LOWORD(wp) == Id(window::kKindBoxNames[i]) && day_book_)
            day_book_->kinds.Set(kDayBookKinds[i].kind,
                                 SendMessageW(reinterpret_cast<HWND>(lp), BM_GETCHECK, 0, 0) == BST_CHECKED);
        return 0;
      }
      break;
    case WM_TIMER:
      // SetTimer repeats until it is killed, so each tick ends its own timer.
      KillTimer(hwnd_, wp);
      if (wp == kPendingProgressTimer) {
        pending_timer_ = false;
        ShowPendingProgress();
      } else if (wp == kHintTimer) {
        ShowWindow(hint_, SW_HIDE);
      }
      return 0;
    case WM_CLOSE:
      Close();
      return 0;
    case WM_DESTROY:
      Destroyed();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wp, lp);
}

void ExportWindow::Close() {
  // The run goes on while the question is open; a Yes stops it at its next
  // record, and the window closes once it has ended.
  if (!close_.RequestClose([this] { return running_; },
                           [this](const BoxText& question) { return boxes_.Ask(hwnd_, question); }))
    return;
  // Reached when close_ lets the window go. DestroyWindow then sends WM_DESTROY, which brings
  // Destroyed in to clear hwnd_ and end the loop.
  session_.reset();  // unload: the connection closes
  DestroyWindow(hwnd_);
}

void ExportWindow::Destroyed() {
  if (hwnd_ == nullptr) return;
  // DateBoxProc looks the window up through this value; once it is 0, the date boxes hand every
  // message to the EDIT procedure and do not touch this object.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  hwnd_ = nullptr;
  session_.reset();
  if (in_loop_) PostQuitMessage(0);
}

LRESULT CALLBACK ExportWindow::DateBoxProc(HWND box, UINT message, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<ExportWindow*>(GetWindowLongPtrW(GetParent(box), GWLP_USERDATA));
  if (self != nullptr) {
    // Printable characters go through the date rule, and returning 0 keeps the EDIT from adding
    // them itself. Control codes, such as Backspace (0x08), and anything typed with Ctrl held go
    // on to the EDIT's own procedure.
    if (message == WM_CHAR && wp >= 0x20 && wp != 0x7F && (GetKeyState(VK_CONTROL) & 0x8000) == 0) {
      self->TypeInto(box, std::wstring(1, static_cast<wchar_t>(wp)));
      return 0;
    }
    if (message == WM_PASTE) {
      // Pasted text is typed, a character at a time, its blanks at either end left out.
      std::wstring text;
      if (OpenClipboard(box)) {
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
          if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            // Copied while the memory is locked. The clipboard keeps the handle, so it is unlocked
            // here but not freed.
            text = chars;
            GlobalUnlock(data);
          }
        }
        CloseClipboard();
      }
      const wchar_t* blanks = L" \t\r\n";
      const std::size_t first = text.find_first_not_of(blanks);
      // For " 01/02/24\r\n" first is 1 and the last non-blank is at 8, so 8 + 1 - 1 = 8 characters
      // are kept. Text of blanks alone becomes empty, and TypeInto then changes nothing.
      text = first == std::wstring::npos ? L"" : text.substr(first, text.find_last_not_of(blanks) + 1 - first);
      self->TypeInto(box, text);
      return 0;
    }
  }
  return CallWindowProcW(edit_proc, box, message, wp, lp);
}

// Takes the characters one by one and reads the selection and the text afresh for each, since the
// one before has changed both. At the first refusal the rest is dropped, while the characters
// already accepted stay in the box.
void ExportWindow::TypeInto(HWND box, const std::wstring& typed) {
  for (const wchar_t c : typed) {
    DWORD start = 0, end = 0;
    SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const std::wstring text = TextOf(box);
    int cursor = static_cast<int>(start);
    // The rule is given the selection as a start and a length, and sets the cursor for the new
    // text. No value back means the character is refused and the box stays as it was.
    const auto next = window::TypedInDateBox(std::u16string(text.begin(), text.end()), static_cast<int>(start),
                                             static_cast<int>(end - start), static_cast<char16_t>(c), &cursor);
    if (!next) {
      Refuse(box);
      return;
    }
    const std::wstring shown(next->begin(), next->end());
    SetWindowTextW(box, shown.c_str());
    // SetWindowTextW puts the caret back at the start, so it is set again after each character;
    // otherwise the next one would go in at the front.
    SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(cursor), static_cast<LPARAM>(cursor));
  }
}

void ExportWindow::Refuse(HWND box) {
  ++refusals_;
  MessageBeep(MB_OK);
  // Above the box, where it covers none of the check boxes below.
  RECT r{};
  GetWindowRect(box, &r);
  HDC dc = GetDC(hint_);
  const HGDIOBJ old = SelectObject(dc, WindowFont());
  RECT text{0, 0, 0, 0};
  const std::wstring why = TextOf(hint_);
  // DT_CALCRECT only measures: nothing is drawn, and text receives the size in the hint's font.
  DrawTextW(dc, why.c_str(), -1, &text, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(hint_, dc);
  // Room around the text: one of 100 by 13 pixels makes a hint of 112 by 19, whose top is 19 + 4 =
  // 23 pixels above the box.
  const int width = text.right + 12, height = text.bottom + 6;
  SetWindowPos(hint_, HWND_TOPMOST, r.left, r.top - height - 4, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  // Setting a timer that is already running starts it again, so a further refusal keeps the hint
  // up for another full 3000 ms.
  SetTimer(hwnd_, kHintTimer, kHintShown, nullptr);
}

// A text the pacer accepts is shown at once, and the waiting timer is dropped because it has
// nothing left to show. A text it holds back starts the timer if none is running; a running one is
// not restarted, so a steady stream of texts cannot keep putting it off.
void ExportWindow::SetProgress(const std::string& text, std::int64_t done, std::int64_t total) {
  if (pacer_.Offer(text, done, total)) {
    if (pending_timer_) KillTimer(hwnd_, kPendingProgressTimer);
    pending_timer_ = false;
    ShowProgress(text);
  } else if (!pending_timer_) {
    pending_timer_ = true;
    SetTimer(hwnd_, kPendingProgressTimer, static_cast<UINT>(pacer_.interval().count()), nullptr);
  }
}

void ExportWindow::ShowPendingProgress() {
  if (const auto t = pacer_.TakePending()) ShowProgress(t->text);
}

void ExportWindow::ShowProgress(const std::string& text) {
  if (hwnd_ == nullptr) return;
  SetWindowTextW(Control("lblMsg"), Wide(text).c_str());
  // The run holds the thread, so the label is painted now and does not wait for the next WM_PAINT.
  UpdateWindow(Control("lblMsg"));
}

// Called by the run to let the window answer. It empties the queue without waiting, then throws
// RunStopped if a close has asked for a stop. The throw comes after the loop, in the run's own
// call, so it does not have to pass through a window procedure.
void ExportWindow::ProcessEvents() {
  MSG msg;
  bool quit = false;
  int code = 0;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit = true;  // handed on once the run has ended
      code = static_cast<int>(msg.wParam);
      continue;
    }
    // hwnd_ is looked at for each message, because the one before may have destroyed the window.
    if (hwnd_ != nullptr && IsDialogMessageW(hwnd_, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // PM_REMOVE has taken the quit message out, so it is posted again for the outer loop. Posted
  // inside the loop, it would be fetched again without end.
  if (quit) PostQuitMessage(code);
  if (close_.stop_requested()) throw RunStopped();
}

std::string ExportWindow::FromDateText() const { return Utf8(TextOf(Control("mskFrom"))); }

std::string ExportWindow::ToDateText() const { return Utf8(TextOf(Control("mskTo"))); }

DayBookKinds ExportWindow::TickedKinds() const {
  DayBookKinds kinds = DayBookKinds::None();
  if (hwnd_ == nullptr) return kinds;
  for (std::size_t i = 0; i < std::size(kDayBookKinds); ++i)
    kinds.Set(kDayBookKinds[i].kind,
              SendMessageW(Control(window::kKindBoxNames[i]), BM_GETCHECK, 0, 0) == BST_CHECKED);
  return kinds;
}

void ExportWindow::Command1_Click() {
  // Messages are handled during a run, so a click could come while one is in progress; session_ is
  // null once the window has closed.
  if (running_ || session_ == nullptr) return;
  Run(RunKind::kMasters, [this](OutputReader* check) { return ExportMasters(*session_, *this, check); });
}

void ExportWindow::Command2_Click() {
  if (running_ || session_ == nullptr) return;
  try {
    // DayRange::Of throws before the request is made, so refused dates leave day_book_ empty and
    // no run starts.
    day_book_.emplace(DayBookRequest{DayRange::Of(session_->dates(), FromDateText(), ToDateText()), TickedKinds()});
  } catch (const DatesRefused& e) {
    const DateWarning& warning = e.warning();
    boxes_.Show(hwnd_, window::DateWarningBox(warning));
    SetFocus(Control(warning.focus == DateWarning::Focus::kFrom ? "mskFrom" : "mskTo"));
    return;
  }
  Run(RunKind::kDayBook,
      [this](OutputReader* check) { return ExportDayBook(*session_, *day_book_, *this, check); });
  // The run reads this request by reference while Handle changes its kinds, so it has to last
  // until Run returns. Once it is empty, clicks on the kind boxes are no longer recorded here, and
  // the next run reads the boxes anew.
  day_book_.reset();
}

// Both exports pass through here. The check is made outside the try block because ShowRunEnd still
// needs it after the run.
void ExportWindow::Run(RunKind kind, const std::function<RunReport(OutputReader* check)>& run) {
  RunReport report;
  const auto check = window::CheckForRun(kind, session_->settings().out_dir);
  try {
    // Its life ends with the try block, so the controls work again and running_ is false before
    // any message box is shown, also when the run throws.
    RunInProgress in_progress(*this);
    window::FullPathReader reader(*check);
    report = run(&reader);
  } catch (const std::exception& e) {
    // The runs report what goes wrong; anything else still leaves the
    // window open and usable.
    if (pending_timer_) KillTimer(hwnd_, kPendingProgressTimer);
    pending_timer_ = false;
    ShowPendingProgress();
    boxes_.Show(hwnd_, window::RunFailedBox(e));
    return;
  }
  // The last text may still be waiting in the pacer; it is shown now, without its timer.
  if (pending_timer_) KillTimer(hwnd_, kPendingProgressTimer);
  pending_timer_ = false;
  ShowPendingProgress();
  // The close is posted, not called, so that the click which started the run returns before the
  // window is destroyed. By now running_ is false.
  if (close_.TakeStopRequest()) {
    // Stopped on the way out: the window closes with nothing more to say.
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    return;
  }
  ShowRunEnd(report, *check);
}

void ExportWindow::ShowRunEnd(const RunReport& report, check::CheckWhileWriting& check) {
  window::RunEndText end = window::EndOfRunText(report, check);
  if (end.box.title.empty()) end.box.title = Utf8(TextOf(hwnd_));  // the window's caption, not the program's name
  // Goes straight to the label, past the pacer, so the closing text is never held back.
  ShowProgress(end.status);
  boxes_.Show(hwnd_, end.box);
}

}  // namespace tally::win32
