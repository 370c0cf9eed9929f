#include "app/window/push_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <stdexcept>
#include <string_view>

#include "app/command_table.h"
#include "app/tally_options.h"
#include "app/window/qt_text.h"
#include "app/window/window_look.h"

namespace tally::window {

std::unique_ptr<Form1> Form1::Load(MessageBoxes& boxes) { return std::unique_ptr<Form1>(new Form1(boxes)); }

Form1::Form1(MessageBoxes& boxes) : boxes_(boxes) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QtText(kPushWindowCaption));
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
  destroying_ = true;
  while (!ended_) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  if (worker_.joinable()) worker_.join();
}

void Form1::BuildControls() {
  const Twips t = Twips::For(*this);
  resize(t.Size(kPushWindowWidth, kPushWindowHeight));

  // The controls of the shared table, at their places.
  const auto table = [](const char* name) -> const ControlPlace& {
    for (const ControlPlace& c : kPushControls)
      if (std::string_view(c.name) == name) return c;
    throw std::logic_error(std::string("no control ") + name + " in the push window's table");
  };
  const auto place = [&](QWidget* w, const char* name) {
    const ControlPlace& c = table(name);
    w->setObjectName(QString::fromLatin1(c.name));
    w->setGeometry(t.Rect(c.left, c.top, c.width, c.height));
  };
  Command1 = new QPushButton(QString::fromUtf8(table("Command1").caption), this);
  Command1->setAutoDefault(false);
  place(Command1, "Command1");

  lstRows = new QListWidget(this);
  place(lstRows, "lstRows");

  lblSummary = new QLabel(this);
  lblSummary->setWordWrap(true);
  place(lblSummary, "lblSummary");
}

void Form1::Start(const PushSettings& settings) {
  if (pushing()) return;
  settings_ = settings;
  report_ = PushReport{};
  stop_ = false;
  ended_ = false;
  lstRows->clear();
  lblSummary->setText(QtText(PushSendingText(settings)));
  worker_ = std::thread([this, settings] {
    PushReport report = PushWorkbook(
        settings,
        [this](const PushedRow& row) {
          // The next row is sent once this one is listed.
          QMetaObject::invokeMethod(this, [this, &row] { ListRow(row); }, Qt::BlockingQueuedConnection);
        },
        &stop_);
    QMetaObject::invokeMethod(this, [this, report = std::move(report)]() mutable { End(std::move(report)); },
                              Qt::QueuedConnection);
    ended_ = true;
  });
}

void Form1::Push(const PushSettings& settings) {
  QEventLoop loop;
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
  if (worker_.joinable()) worker_.join();
  if (destroying_) return;
  report_ = std::move(report);
  lblSummary->setText(QtText(PushWindowSummary(settings_, report_)));
  if (const auto box = PushEndBox(settings_, report_, close_when_ended_)) boxes_.Show(this, MessageOf(*box));
  emit finished();
  if (close_when_ended_) close();
}

void Form1::closeEvent(QCloseEvent* event) {
  if (!pushing()) {
    event->accept();
    return;
  }
  event->ignore();
  if (asking_ || close_when_ended_) return;
  asking_ = true;
  const bool stop = boxes_.Ask(this, MessageOf(PushStopQuestion()));
  asking_ = false;
  if (!stop || !pushing()) return;
  stop_ = true;
  close_when_ended_ = true;
  lblSummary->setText(QtText(kPushStoppingText));
}

int RunPushWindow(const PushSettings& settings) {
  int argc = 1;
  char program[] = "tallyimport";
  char* argv[] = {program, nullptr};
  QApplication app(argc, argv);
  QApplication::setFont(WindowFont());
  QApplication::setWindowIcon(ProductIcon());
  const auto w = Form1::Load(ModalMessageBoxes::Instance());
  w->show();
  // The push starts once the window is on the screen.
  QTimer::singleShot(0, w.get(), [&w, &settings] { w->Start(settings); });
  QApplication::exec();
  return w->report().all_accepted() ? cli::kExitOk : cli::kExitFailed;
}

}  // namespace tally::window
