#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

#include "app/progress.h"
#include "app/window/date_box.h"
#include "app/window/message_boxes.h"
#include "dates/clock.h"
#include "exports/daybook/daybook_run.h"
#include "exports/run_host.h"
#include "exports/run_report.h"
#include "exports/session.h"
#include "import_check/writing_check.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace tally::window {

// The export window: two buttons that start the master run and the day-book
// run, the date range and the five voucher-kind check boxes, and the status
// label that shows how far a run has got. It owns the export session (the
// connection and the shared recordset) from load to unload, and it is the
// runs' host: they set its label and let it process its events. A day-book
// run is asked for with the date boxes and the check boxes as they are when
// its button is clicked (a DayBookRequest).
//
// One run at a time: while a run is in progress both buttons and both date
// boxes are disabled, and a request to close the window asks whether to stop
// the run (a Yes stops it at its next record, the previous file kept, and
// then the window closes); the check boxes stay live: a click on one
// during a day-book run is taken into the running request, whose kinds the
// run reads just before each kind would run. The end of a run is told in a
// box and in one line of the status label (see EndOfRun).
class frmTallyImport : public QWidget, public RunHost {
  Q_OBJECT

 public:
  // Window load: opens the connection, then fills both date boxes with
  // today's date. When the connection cannot be opened the message boxes say
  // why and nullptr comes back; no window is made.
  static std::unique_ptr<frmTallyImport> Load(const Settings& settings, MessageBoxes& boxes,
                                              const Clock& clock = SystemClock::Instance());
  ~frmTallyImport() override;

  // The session while the window is loaded; nullptr once it has unloaded.
  ExportSession* session() const { return session_.get(); }
  bool running() const { return running_; }

  // RunHost. The label shows a few progress texts a second, and always the
  // last one: a text held back is shown when its time comes or when the run
  // ends.
  void SetProgress(const std::string& text, std::int64_t done, std::int64_t total) override;
  void ProcessEvents() override;

  // What the date boxes hold, and the kinds whose boxes are ticked (a greyed
  // box is not).
  std::string FromDateText() const;
  std::string ToDateText() const;
  DayBookKinds TickedKinds() const;

  // The controls, by the names the tests find them under too.
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QLabel* Label3 = nullptr;
  DateBox* mskFrom = nullptr;
  QLabel* Label4 = nullptr;
  DateBox* mskTo = nullptr;
  // The boxes of kDayBookKinds, in its order (kind_boxes_), by their names.
  QCheckBox* chkSales = nullptr;
  QCheckBox* chkPurchase = nullptr;
  QCheckBox* chkReceipt = nullptr;
  QCheckBox* chkPayment = nullptr;
  QCheckBox* chkJournal = nullptr;
  QLabel* lblMsg = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class RunInProgress;

  frmTallyImport(std::unique_ptr<ExportSession> session, MessageBoxes& boxes);
  void BuildControls();
  void Command1_Click();
  void Command2_Click();
  // Runs one run of the kind with the buttons and the date boxes disabled,
  // its file checked while it is written, then shows how it ended.
  void Run(RunKind kind, const std::function<RunReport(OutputReader* check)>& run);
  // The end of a run: the box and the status line.
  void ShowRunEnd(const RunReport& report, check::CheckWhileWriting& check);
  void ShowProgress(const std::string& text);
  void ShowPendingProgress();

  std::unique_ptr<ExportSession> session_;
  std::array<QCheckBox*, std::size(kDayBookKinds)> kind_boxes_{};
  std::optional<DayBookRequest> day_book_;  // the request of the day-book run in progress
  MessageBoxes& boxes_;
  bool running_ = false;
  bool asking_ = false;          // the question whether to stop is open
  bool stop_requested_ = false;  // answered Yes: the run stops at its next record
  bool centred_ = false;
  cli::ProgressPacer pacer_{kProgressInterval};
  QTimer* pending_progress_ = nullptr;  // shows the text held back when its time comes

 public:
  // The least time between two progress texts of the label.
  static constexpr std::chrono::milliseconds kProgressInterval{200};
};

// The window's caption: "DORV Tally Import Utility (" + address + ")".
QString ExportWindowCaption(const std::string& support_email);

}  // namespace tally::window
