#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/progress.h"
#include "app/win32/message_boxes.h"
#include "app/win32/window_messages.h"
#include "app/window_core/export_window_texts.h"
#include "dates/clock.h"
#include "exports/daybook/daybook_run.h"
#include "exports/run_host.h"
#include "exports/run_report.h"
#include "exports/session.h"
#include "import_check/writing_check.h"

namespace tally::win32 {

// The export window on Win32, as the Qt one (app/window/export_window.h) is
// on Linux: the same controls at the same places (window::kExportControls),
// the same captions, texts and behaviour, every decision taken by
// app/window_core.
//
// Two buttons start the master run and the day-book run; the date range and
// the five voucher-kind check boxes; the status label shows how far a run
// has got. The window owns the export session from load to unload, and it
// is the runs' host. A run runs on the window's thread, the window's
// messages handled between its records: while it runs both buttons and both
// date boxes are disabled, and a close asks whether to stop the run (a Yes
// stops it at its next record, the previous file kept, and then the window
// closes). A day-book run is asked for with the boxes as they are when its
// button is clicked (a DayBookRequest); the check boxes stay live: a click on
// one during the run is taken into the running request, whose kinds the run
// reads just before each kind would run.
//
// The controls' ids are kFirstControlId and on, in the order of the table;
// Id() gives the id of one by its name ("mskFrom").
class ExportWindow final : public RunHost {
 public:
  // Window load: opens the connection, then fills both date boxes with
  // today's date. When the connection cannot be opened the boxes say why
  // and nullptr comes back; no window is made. The window is not shown.
  static std::unique_ptr<ExportWindow> Load(const Settings& settings, MessageBoxes& boxes,
                                            const Clock& clock = SystemClock::Instance());
  ~ExportWindow() override;
  ExportWindow(const ExportWindow&) = delete;
  ExportWindow& operator=(const ExportWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  HWND Control(const char* name) const;
  static int Id(const char* name);
  // Shows the window centred on the screen.
  void Show();
  // Handles the window's messages until it has closed.
  void RunUntilClosed();
  bool closed() const { return hwnd_ == nullptr; }

  ExportSession* session() const { return session_.get(); }
  bool running() const { return running_; }
  // How many typed characters the date boxes have refused, and the text of
  // the hint shown above a box then.
  int refusals() const { return refusals_; }
  HWND hint() const { return hint_; }

  // RunHost. The label shows a few progress texts a second, and always the
  // last one.
  void SetProgress(const std::string& text, std::int64_t done, std::int64_t total) override;
  void ProcessEvents() override;

  // What the date boxes hold, and the kinds whose boxes are ticked (an
  // indeterminate box is not).
  std::string FromDateText() const;
  std::string ToDateText() const;
  DayBookKinds TickedKinds() const;

  static constexpr int kFirstControlId = 1001;
  static constexpr const wchar_t* kWindowClass = L"TallyImportExportWindow";
  // The least time between two progress texts of the label.
  static constexpr std::chrono::milliseconds kProgressInterval{200};

 private:
  class RunInProgress;

  ExportWindow(std::unique_ptr<ExportSession> session, MessageBoxes& boxes, const std::string& caption);
  friend LRESULT CALLBACK ProcOf<ExportWindow>(HWND w, UINT message, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK DateBoxProc(HWND w, UINT message, WPARAM wp, LPARAM lp);
  LRESULT Handle(UINT message, WPARAM wp, LPARAM lp);
  // A character typed (or pasted) into a date box, by the boxes' rule.
  void TypeInto(HWND box, const std::wstring& typed);
  void Refuse(HWND box);
  void Command1_Click();
  void Command2_Click();
  void Run(RunKind kind, const std::function<RunReport(OutputReader* check)>& run);
  void ShowRunEnd(const RunReport& report, check::CheckWhileWriting& check);
  void ShowProgress(const std::string& text);
  void ShowPendingProgress();
  void Close();
  void Destroyed();

  std::unique_ptr<ExportSession> session_;
  std::optional<DayBookRequest> day_book_;  // the request of the day-book run in progress
  MessageBoxes& boxes_;
  HWND hwnd_ = nullptr;
  HWND hint_ = nullptr;
  int refusals_ = 0;
  bool running_ = false;
  bool in_loop_ = false;  // RunUntilClosed is handling the messages
  window::CloseDuringRun close_;
  cli::ProgressPacer pacer_{kProgressInterval};
  bool pending_timer_ = false;
};

}  // namespace tally::win32
