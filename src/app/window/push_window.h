#pragma once

#include <QWidget>
#include <memory>

#include "app/window/message_boxes.h"
#include "spreadsheet_push/push.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace tally::window {

// The spreadsheet push window. It shows itself first, then runs the push:
// each row's answer is added to the list under the button as it comes, and
// the last line under the list gives the counts (and the empty rows skipped
// and the rows after 50 not sent). A failure that ends the push (a workbook
// that cannot be read, a server that cannot be reached or does not answer)
// is said in plain words in a message box. The button Command1 does nothing.
class Form1 : public QWidget {
  Q_OBJECT

 public:
  // Window load: the window, empty; Push sends the rows.
  static std::unique_ptr<Form1> Load(MessageBoxes& boxes);
  ~Form1() override;

  // Runs the push with these settings, filling the window as the rows are
  // answered.
  void Push(const PushSettings& settings);
  const PushReport& report() const { return report_; }

  // The controls, by the names the tests find them under too.
  QPushButton* Command1 = nullptr;
  QListWidget* lstRows = nullptr;
  QLabel* lblSummary = nullptr;

 private:
  explicit Form1(MessageBoxes& boxes);
  void BuildControls();

  MessageBoxes& boxes_;
  PushReport report_;
};

// What the push window says of a push that stopped: the failure in plain
// words ("Is Tally running with its HTTP port 9000 on?" for a server that
// cannot be reached), then the summary.
QString PushStoppedText(const PushSettings& settings, const PushReport& report);

// `tallyimport push --window`: makes the application, shows the push window,
// runs the push in it and then runs until it is closed. Returns 0 when every
// row was accepted, 1 otherwise.
int RunPushWindow(const PushSettings& settings);

}  // namespace tally::window
