#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>

#include "app/win32/message_boxes.h"
#include "app/win32/window_messages.h"
#include "spreadsheet_push/push.h"

namespace tally::win32 {

// The spreadsheet push window on Win32, as the Qt one
// (app/window/push_window.h) is on Linux, its texts and controls from
// app/window_core/push_window_texts.h. It shows itself first, centred on the
// screen, then runs the push: the rows are read and sent off the window's
// thread, so that the window stays painted and answers while Tally takes its
// time, and each row's answer is added to the list under the button as it
// comes. The last line under the list gives the counts and the failed rows.
// A failure that ends the push is said in a box, the HTTP library's words
// under its details. Closing the window while rows are being sent asks
// whether to stop after the current row; a Yes closes the window once that
// row is answered. The button Command1 does nothing.
//
// The controls' ids are kFirstControlId and on, in the order of
// window::kPushControls.
class PushWindow final {
 public:
  static std::unique_ptr<PushWindow> Load(MessageBoxes& boxes);
  // Stops a push in progress after its current row, and waits for it.
  ~PushWindow();
  PushWindow(const PushWindow&) = delete;
  PushWindow& operator=(const PushWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  HWND Control(const char* name) const;
  void Show();
  // Starts the push and returns at once; the window fills as the rows are
  // answered, and ended() holds once it has said how the push ended.
  void Start(const PushSettings& settings);
  // Starts the push and returns once it has ended, the window's messages
  // handled meanwhile.
  void Push(const PushSettings& settings);
  // Handles the window's messages until it has closed.
  void RunUntilClosed();
  bool pushing() const { return worker_.joinable(); }
  bool ended() const { return finished_; }
  bool closed() const { return hwnd_ == nullptr; }
  const PushReport& report() const { return report_; }

  static constexpr int kFirstControlId = 1001;
  static constexpr const wchar_t* kWindowClass = L"TallyImportPushWindow";

 private:
  explicit PushWindow(MessageBoxes& boxes);
  friend LRESULT CALLBACK ProcOf<PushWindow>(HWND w, UINT message, WPARAM wp, LPARAM lp);
  LRESULT Handle(UINT message, WPARAM wp, LPARAM lp);
  void ListRow(const PushedRow& row);
  void End(PushReport report);
  void Close();
  void Destroyed();

  MessageBoxes& boxes_;
  HWND hwnd_ = nullptr;
  PushSettings settings_;
  PushReport report_;
  PushReport worker_report_;  // the worker's, once ended_ holds
  std::thread worker_;
  std::atomic<bool> stop_{false};   // the push ends before its next row
  std::atomic<bool> ended_{false};  // the worker has its report
  bool finished_ = false;           // the window has said how it ended
  bool asking_ = false;             // the question whether to stop is open
  bool close_when_ended_ = false;
  bool destroying_ = false;
  bool in_loop_ = false;
};

}  // namespace tally::win32
