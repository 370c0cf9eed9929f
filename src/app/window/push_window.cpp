/*
 * Sends a spreadsheet's rows on a worker thread and lists their answers in the window. Start
 * launches the thread; an answered row comes back to the window's thread through ListRow, and the
 * final report through End, which joins the thread, writes the summary and emits finished(). A
 * joinable worker_ is what counts as pushing, so a push lasts until End has run. closeEvent and
 * the destructor both ask for a stop through stop_, and the window's events must go on being
 * handled until the worker is through.
 */
#include "app/window/push_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "app/command_table.h"
#include "app/tally_options.h"
#include "app/window/qt_text.h"
#include "app/window/window_look.h"

namespace tally::window {

QString PushWindowSummary(const PushSettings& settings, const PushReport& report) {
  QString s = QtText(PushSummary(settings, report));
  if (const std::string failed = FailedRowsText(report); !failed.empty()) s += QLatin1Char(' ') + QtText(failed);
  return s;
}

// The first cause that applies is told: an unreachable server, then the plain words for the
// failure, then the raw failure text. The counts follow in any case, as rows may have been sent
// before the push broke off.
QString PushStoppedText(const PushSettings& settings, const PushReport& report) {
  QString text;
  if (report.unreachable) {
    text = QtText(cli::UnreachableTally(settings.url));
  } else if (!report.failure_words.empty()) {
    text = QtText(report.failure_words) + QLatin1Char('.');
  } else {
    text = QtText(report.failure);
  }
  return text + QStringLiteral("\n\n") + PushWindowSummary(settings, report);
}

QString PushStoppedDetails(const PushReport& report) {
  if (report.failure_cause.empty()) return {};
  return QStringLiteral("The HTTP library said: ") + QtText(report.failure_cause);
}

std::unique_ptr<Form1> Form1::Load(MessageBoxes& boxes) { return std::unique_ptr<Form1>(new Form1(boxes)); }

Form1::Form1(MessageBoxes& boxes) : boxes_(boxes) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  setFont(WindowFont());
  setWindowIcon(ProductIcon());
  BuildControls();
  CentreWhenShown(*this);
}

Form1::~Form1() {
  if (!worker_.joinable()) return;
  // The worker may be waiting for a row to be listed: the window's events
  // are handled until it has its report.
  stop_ = true;
  // From here ListRow and End return without touching the controls, though the worker's calls to
  // them are still answered. A bare join() would deadlock with a worker blocked in its call to
  // ListRow.
  destroying_ = true;
  while (!ended_) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // End may have run in the loop above and joined the thread already; joining it twice would
  // throw.
  if (worker_.joinable()) worker_.join();
}

void Form1::BuildControls() {
  const Twips t = Twips::For(*this);
  resize(t.Size(6930, 3600));

  Command1 = new QPushButton(QStringLiteral("Command1"), this);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setAutoDefault(false);
  Command1->setGeometry(t.Rect(120, 120, 1215, 495));

  lstRows = new QListWidget(this);
  lstRows->setObjectName(QStringLiteral("lstRows"));
  lstRows->setGeometry(t.Rect(120, 735, 6690, 2250));

  lblSummary = new QLabel(this);
  lblSummary->setObjectName(QStringLiteral("lblSummary"));
  lblSummary->setWordWrap(true);
  lblSummary->setGeometry(t.Rect(120, 3045, 6690, 435));
}

void Form1::Start(const PushSettings& settings) {
  // Assigning to a std::thread that is still joinable ends the program, so a second Start during a
  // push is ignored.
  if (pushing()) return;
  settings_ = settings;
  report_ = PushReport{};
  stop_ = false;
  ended_ = false;
  lstRows->clear();
  lblSummary->setText(QStringLiteral("Sending the rows of ") + QtText(settings.workbook.string()) +
                      QStringLiteral(" to ") + QtText(settings.url) + QStringLiteral("..."));
  worker_ = std::thread([this, settings] {
    // The worker uses its own copy of the settings, as Start returns long before the push ends.
    // The row can be captured by reference because the blocking call keeps it alive until ListRow
    // has returned.
    PushReport report = PushWorkbook(
        settings,
        [this](const PushedRow& row) {
          // The next row is sent once this one is listed.
          QMetaObject::invokeMethod(this, [this, &row] { ListRow(row); }, Qt::BlockingQueuedConnection);
        },
        &stop_);
    // Queued, not blocking: End joins this very thread, so waiting here for End would deadlock.
    QMetaObject::invokeMethod(this, [this, report = std::move(report)]() mutable { End(std::move(report)); },
                              Qt::QueuedConnection);
    ended_ = true;
  });
}

void Form1::Push(const PushSettings& settings) {
  QEventLoop loop;
  // Connected before Start so that the end cannot be missed. If a push is already running, Start
  // does nothing and the loop waits for that one.
  const auto done = connect(this, &Form1::finished, &loop, &QEventLoop::quit);
  Start(settings);
  if (pushing()) loop.exec();
  disconnect(done);
}

void Form1::ListRow(const PushedRow& row) {
  if (destroying_) return;
  lstRows->addItem(QtText(PushedRowText(row)));  // as the command line prints it
  lstRows->scrollToBottom();
}

void Form1::End(PushReport report) {
  // Joined before anything else, so pushing() is already false when the box opens, when finished()
  // is emitted and when close() reaches closeEvent, which then accepts.
  if (worker_.joinable()) worker_.join();
  if (destroying_) return;
  report_ = std::move(report);
  lblSummary->setText(PushWindowSummary(settings_, report_));
  if (!report_.complete() && !report_.stopped_on_request && !close_when_ended_)
    boxes_.Show(this, {PushStoppedText(settings_, report_), windowTitle(), MessageIcon::kCritical,
                       PushStoppedDetails(report_)});
  emit finished();
  if (close_when_ended_) close();
}

void Form1::closeEvent(QCloseEvent* event) {
  if (!pushing()) {
    event->accept();
    return;
  }
  event->ignore();
  // A further attempt to close is dropped while the question is open or once a stop has been
  // agreed.
  if (asking_ || close_when_ended_) return;
  asking_ = true;
  const bool stop =
      boxes_.Ask(this, {QStringLiteral("Rows are being sent to Tally. Stop after the current row?\n"
                                       "The rows sent so far stay in Tally; the window closes once the "
                                       "current row is answered."),
                        windowTitle(), MessageIcon::kWarning, {}});
  asking_ = false;
  // Events are handled while the question is open, so the push may have ended before the answer
  // came.
  if (!stop || !pushing()) return;
  stop_ = true;
  close_when_ended_ = true;
  lblSummary->setText(QStringLiteral("Stopping after the current row..."));
}

int RunPushWindow(const PushSettings& settings) {
  int argc = 1;
  char program[] = "tallyimport";
  char* argv[] = {program, nullptr};
  QApplication app(argc, argv);
  QApplication::setFont(WindowFont());
  QApplication::setWindowIcon(ProductIcon());
  // Declared after app, so the window is destroyed before the application. Closing it merely hides
  // it, which leaves its report readable after exec().
  const auto w = Form1::Load(ModalMessageBoxes::Instance());
  w->show();
  // The push starts once the window is on the screen.
  QTimer::singleShot(0, w.get(), [&w, &settings] { w->Start(settings); });
  QApplication::exec();
  return w->report().all_accepted() ? cli::kExitOk : cli::kExitFailed;
}

}  // namespace tally::window
