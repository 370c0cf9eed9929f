#include "app/window/push_window.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "app/commands.h"
#include "app/window/window_look.h"

namespace tally::window {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QString PushStoppedText(const PushSettings& settings, const PushReport& report) {
  QString text;
  if (report.unreachable) {
    const QUrl url(Q(settings.url));
    text = QStringLiteral("The Tally server at ") + Q(settings.url) +
           QStringLiteral(" cannot be reached. Is Tally running with its HTTP port %1 on?\n\n").arg(url.port(80)) +
           Q(report.failure);
  } else {
    text = Q(report.failure);
  }
  return text + QStringLiteral("\n\n") + Q(PushSummary(settings, report));
}

std::unique_ptr<Form1> Form1::Load(MessageBoxes& boxes) { return std::unique_ptr<Form1>(new Form1(boxes)); }

Form1::Form1(MessageBoxes& boxes) : boxes_(boxes) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  setFont(WindowFont());
  setWindowIcon(ProductIcon());
  BuildControls();
}

Form1::~Form1() = default;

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

void Form1::Push(const PushSettings& settings) {
  lstRows->clear();
  lblSummary->setText(QStringLiteral("Sending the rows of ") + Q(settings.workbook.string()) +
                      QStringLiteral(" to ") + Q(settings.url) + QStringLiteral("..."));
  QCoreApplication::processEvents();
  report_ = PushWorkbook(settings, [this](const PushedRow& row) {
    lstRows->addItem(Q(PushedRowText(row)));  // as the command line prints it
    lstRows->scrollToBottom();
    QCoreApplication::processEvents();
  });
  lblSummary->setText(Q(PushSummary(settings, report_)));
  if (!report_.complete()) boxes_.Show(this, {PushStoppedText(settings, report_), windowTitle(), MessageIcon::kCritical, {}});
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
  QTimer::singleShot(0, w.get(), [&w, &settings] { w->Push(settings); });
  QApplication::exec();
  return w->report().all_accepted() ? cli::kExitOk : cli::kExitFailed;
}

}  // namespace tally::window
