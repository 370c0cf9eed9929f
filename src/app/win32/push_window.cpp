/*
 * Runs a spreadsheet push on a worker thread while the window's own thread lists the answers. The
 * worker sends each row to the window and waits, then stores its report, sets ended_ and posts a
 * last message, on which End joins it and shows the outcome. stop_ and ended_ are atomic because
 * both threads use them. A joinable worker_ is what counts as a push in progress.
 */
#include "app/win32/push_window.h"

#include <cstring>
#include <iterator>

#include "app/win32/look.h"
#include "app/window_core/push_window_texts.h"

namespace tally::win32 {
namespace {

using window::kPushControls;

// From the worker: a row answered (sent, and waited for, so that the next
// row is read once this one is listed), and the end of the push.
constexpr UINT kRowAnswered = WM_APP + 1;
// Posted, not sent: End joins the worker, which could not finish while it waited for this message
// to be handled.
constexpr UINT kPushEnded = WM_APP + 2;

// The id follows from the place in the table: the third control (i = 2) has 1001 + 2 = 1003. An
// unknown name gives 0, below the first id.
int IdOf(const char* name) {
  for (std::size_t i = 0; i < std::size(kPushControls); ++i)
    if (std::strcmp(kPushControls[i].name, name) == 0) return PushWindow::kFirstControlId + static_cast<int>(i);
  return 0;
}

}  // namespace

std::unique_ptr<PushWindow> PushWindow::Load(MessageBoxes& boxes) {
  return std::unique_ptr<PushWindow>(new PushWindow(boxes));
}

PushWindow::PushWindow(MessageBoxes& boxes) : boxes_(boxes) {
  RegisterWindowClassOf<PushWindow>(kWindowClass);
  const Twips t;
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  RECT r{0, 0, t.Px(window::kPushWindowWidth), t.Px(window::kPushWindowHeight)};
  // The constants measure the client area; this adds the frame, which makes left and top negative,
  // hence the differences below.
  AdjustWindowRectEx(&r, style, FALSE, WS_EX_CONTROLPARENT);
  hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, Wide(window::kPushWindowCaption).c_str(), style,
                          CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                          GetModuleHandleW(nullptr), this);
  for (std::size_t i = 0; i < std::size(kPushControls); ++i)
    MakeControl(hwnd_, kPushControls[i], kFirstControlId + static_cast<int>(i), t);
}

PushWindow::~PushWindow() {
  if (worker_.joinable()) {
    // The worker may be waiting for a row to be listed: the messages are
    // handled until it has its report.
    stop_ = true;
    destroying_ = true;
    MSG msg;
    while (!ended_) {
      // The 50 ms limit lets the loop look at ended_ again even when no message comes.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Put back for the message loop further out; without the break, PeekMessageW would keep
        // fetching the quit just posted.
        if (msg.message == WM_QUIT) {
          PostQuitMessage(static_cast<int>(msg.wParam));
          break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    worker_.join();
  }
  if (hwnd_ != nullptr) {
    HWND w = hwnd_;
    // Done before DestroyWindow, so that the messages it sends no longer reach this object.
    Destroyed();
    DestroyWindow(w);
  }
}

HWND PushWindow::Control(const char* name) const { return GetDlgItem(hwnd_, IdOf(name)); }

void PushWindow::Show() {
  Centre(hwnd_);
  ShowWindow(hwnd_, SW_SHOW);
  UpdateWindow(hwnd_);
}

void PushWindow::Start(const PushSettings& settings) {
  if (pushing() || hwnd_ == nullptr) return;
  settings_ = settings;
  report_ = PushReport{};
  stop_ = false;
  ended_ = false;
  finished_ = false;
  SendMessageW(Control("lstRows"), LB_RESETCONTENT, 0, 0);
  SetWindowTextW(Control("lblSummary"), Wide(window::PushSendingText(settings)).c_str());
  HWND w = hwnd_;
  // The thread has its own copies of the settings and the handle, as the window's thread may set
  // hwnd_ to null.
  worker_ = std::thread([this, w, settings] {
    PushReport report = PushWorkbook(
        settings,
        [w](const PushedRow& row) { SendMessageW(w, kRowAnswered, 0, reinterpret_cast<LPARAM>(&row)); },
        &stop_);
    worker_report_ = std::move(report);
    // Set after the report is stored, since the window's thread moves the report out once it sees
    // ended_.
    ended_ = true;
    PostMessageW(w, kPushEnded, 0, 0);
  });
}

void PushWindow::Push(const PushSettings& settings) {
  Start(settings);
  MSG msg;
  while (pushing() && !finished_ && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (hwnd_ != nullptr && IsDialogMessageW(hwnd_, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void PushWindow::RunUntilClosed() {
  in_loop_ = true;
  RunMessagesOf(hwnd_);
  in_loop_ = false;
}

LRESULT PushWindow::Handle(UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case kRowAnswered:
      ListRow(*reinterpret_cast<const PushedRow*>(lp));
      return 0;
    case kPushEnded:
      if (ended_ && worker_.joinable()) End(std::move(worker_report_));
      return 0;
    case WM_SIZE: {
      // The list and the summary keep to the window's width, the list to its height.
      const Twips t;
      const int width = LOWORD(lp) - 2 * t.Px(120);
      const int height = HIWORD(lp);
      SetWindowPos(Control("lstRows"), nullptr, 0, 0, width, height - t.Px(735 + 615), SWP_NOMOVE | SWP_NOZORDER);
      // The summary starts 555 twips above the bottom edge and is 435 high, which leaves 120 under
      // it, as at its left.
      SetWindowPos(Control("lblSummary"), nullptr, t.Px(120), height - t.Px(555), width, t.Px(435), SWP_NOZORDER);
      return 0;
    }
    // Kept from DefWindowProcW, which would destroy the window even when Close decides to leave it
    // open.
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

void PushWindow::ListRow(const PushedRow& row) {
  if (destroying_ || hwnd_ == nullptr) return;
  HWND list = Control("lstRows");
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(PushedRowText(row)).c_str()));  // as the command line prints it
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(count - 1), 0);
}

void PushWindow::End(PushReport report) {
  if (worker_.joinable()) worker_.join();
  if (destroying_ || hwnd_ == nullptr) return;
  report_ = std::move(report);
  SetWindowTextW(Control("lblSummary"), Wide(window::PushWindowSummary(settings_, report_)).c_str());
  // ended() stays false until this box has been closed, while pushing() is already false after the
  // join.
  if (const auto box = window::PushEndBox(settings_, report_, close_when_ended_)) boxes_.Show(hwnd_, *box);
  finished_ = true;
  if (close_when_ended_) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void PushWindow::Close() {
  if (!pushing()) {
    DestroyWindow(hwnd_);
    return;
  }
  if (asking_ || close_when_ended_) return;
  asking_ = true;
  const bool stop = boxes_.Ask(hwnd_, window::PushStopQuestion());
  asking_ = false;
  // The push may have ended while the question was open; a Yes then has nothing to stop, and the
  // window stays.
  if (!stop || !pushing()) return;
  stop_ = true;
  close_when_ended_ = true;
  SetWindowTextW(Control("lblSummary"), Wide(window::kPushStoppingText).c_str());
}

void PushWindow::Destroyed() {
  if (hwnd_ == nullptr) return;
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  hwnd_ = nullptr;
  // Wakes a GetMessageW in RunUntilClosed that would otherwise wait on after the window has gone.
  if (in_loop_) PostQuitMessage(0);
}

}  // namespace tally::win32
