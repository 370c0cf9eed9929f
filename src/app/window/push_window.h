#pragma once

#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>

#include "app/window/message_boxes.h"
#include "app/window_core/push_window_texts.h"
#include "spreadsheet_push/push.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace tally::window {

// The spreadsheet push window. It shows itself first, centred on the screen,
// then runs the push: the rows are read and sent off the window's thread, so
// that the window stays painted and answers while Tally takes its time, and
// each row's answer is added to the list under the button as it comes. The
// last line under the list gives the counts, the failed rows (and the empty
// rows skipped and the rows after 50 not sent). A failure that ends the
// push (a workbook that cannot be read, a server that cannot be reached or
// does not answer) is said in plain words in a message box, the HTTP
// library's own words under its details. Closing the window while rows are
// being sent asks whether to stop after the current row; a Yes closes the
// window once that row is answered. The button Command1 does nothing.
class Form1 : public QWidget {
  Q_OBJECT

 public:
  // Window load: the window, empty; Start or Push sends the rows.
  static std::unique_ptr<Form1> Load(MessageBoxes& boxes);
  // Stops a push in progress after its current row, and waits for it.
  ~Form1() override;

  // Starts the push with these settings and returns at once; the window
  // fills as the rows are answered, and finished() comes once it has said
  // how the push ended.
  void Start(const PushSettings& settings);
  // Starts the push and returns once it has ended, the window's events
  // handled meanwhile.
  void Push(const PushSettings& settings);
  bool pushing() const { return worker_.joinable(); }
  const PushReport& report() const { return report_; }

  // The controls, by the names the tests find them under too.
  QPushButton* Command1 = nullptr;
  QListWidget* lstRows = nullptr;
  QLabel* lblSummary = nullptr;

 signals:
  void finished();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  explicit Form1(MessageBoxes& boxes);
  void BuildControls();
  void ListRow(const PushedRow& row);
  void End(PushReport report);

  MessageBoxes& boxes_;
  PushSettings settings_;
  PushReport report_;
  std::thread worker_;
  std::atomic<bool> stop_{false};   // the push ends before its next row
  std::atomic<bool> ended_{false};  // the worker has its report
  bool asking_ = false;             // the question whether to stop is open
  bool close_when_ended_ = false;
  bool destroying_ = false;
};

// `tallyimport push --window`: makes the application, shows the push window,
// runs the push in it and then runs until it is closed. Returns 0 when every
// row was accepted, 1 otherwise.
int RunPushWindow(const PushSettings& settings);

}  // namespace tally::window
