#include "app/window/export_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "app/window/date_box.h"
#include "app/window/qt_text.h"
#include "app/window/run_end.h"
#include "app/window/window_look.h"
#include "app/window_core/export_window_texts.h"
#include "exports/daybook/date_checks.h"
#include "exports/daybook/daybook_run.h"
#include "exports/masters/master_run.h"

namespace tally::window {


// While it lives a run is in progress: the buttons and the date boxes are
// disabled, and the window refuses to close. Afterwards the focus is where it
// was before.
class frmTallyImport::RunInProgress {
 public:
  explicit RunInProgress(frmTallyImport& w) : w_(w), focus_(QApplication::focusWidget()) {
    w_.running_ = true;
    Enable(false);
  }
  ~RunInProgress() {
    Enable(true);
    w_.running_ = false;
    if (focus_ != nullptr && focus_->isEnabled()) focus_->setFocus(Qt::OtherFocusReason);
  }
  RunInProgress(const RunInProgress&) = delete;
  RunInProgress& operator=(const RunInProgress&) = delete;

 private:
  void Enable(bool on) {
    for (QWidget* c : {static_cast<QWidget*>(w_.Command1), static_cast<QWidget*>(w_.Command2),
                       static_cast<QWidget*>(w_.mskFrom), static_cast<QWidget*>(w_.mskTo)})
      c->setEnabled(on);
  }

  frmTallyImport& w_;
  QPointer<QWidget> focus_;
};

std::unique_ptr<frmTallyImport> frmTallyImport::Load(const Settings& settings, MessageBoxes& boxes,
                                                     const Clock& clock) {
  std::unique_ptr<ExportSession> session;
  try {
    session = std::make_unique<ExportSession>(settings);
  } catch (const DatabaseOpenError& e) {
    boxes.Show(nullptr, MessageOf(CannotOpenBox(settings, e.failure())));
    return nullptr;
  }
  std::unique_ptr<frmTallyImport> w(new frmTallyImport(std::move(session), boxes));
  w->setWindowTitle(QtText(ExportWindowCaption(settings.support_email)));
  // A long support address widens the window, so that its caption is not cut.
  if (const int needs = CaptionWidth(w->windowTitle()); needs > w->width()) w->setFixedWidth(needs);
  w->mskFrom->setText(QtText(TodayDdMmYy(clock)));
  w->mskTo->setText(QtText(TodayDdMmYy(clock)));
  return w;
}

frmTallyImport::frmTallyImport(std::unique_ptr<ExportSession> session, MessageBoxes& boxes)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      session_(std::move(session)),
      boxes_(boxes) {
  setObjectName(QStringLiteral("frmTallyImport"));
  // Qt does not end the program when a tool window closes; this one is the
  // main window.
  setAttribute(Qt::WA_QuitOnClose, true);
  setFont(WindowFont());
  setWindowIcon(ProductIcon());
  BuildControls();
  pending_progress_ = new QTimer(this);
  pending_progress_->setSingleShot(true);
  connect(pending_progress_, &QTimer::timeout, this, &frmTallyImport::ShowPendingProgress);
  connect(Command1, &QPushButton::clicked, this, &frmTallyImport::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &frmTallyImport::Command2_Click);
}

frmTallyImport::~frmTallyImport() = default;

void frmTallyImport::BuildControls() {
  const Twips t = Twips::For(*this);
  setFixedSize(t.Size(kExportWindowWidth, kExportWindowHeight));

  QFont bold = font();
  bold.setBold(true);
  // In the order of the shared table, which is also the order of the Tab key.
  for (const ControlPlace& c : kExportControls) {
    const QRect place = t.Rect(c.left, c.top, c.width, c.height);
    const QString caption = QString::fromUtf8(c.caption);
    QWidget* w = nullptr;
    switch (c.kind) {
      case ControlPlace::Kind::kButton: {
        auto* b = new QPushButton(caption, this);
        b->setAutoDefault(false);
        w = b;
        break;
      }
      case ControlPlace::Kind::kLabel:  // a transparent label at its place, sized to its text
        w = new QLabel(caption, this);
        break;
      case ControlPlace::Kind::kDateBox:
        w = new DateBox(this);
        break;
      case ControlPlace::Kind::kCheckBox: {
        auto* box = new QCheckBox(caption, this);
        box->setChecked(true);
        w = box;
        break;
      }
      case ControlPlace::Kind::kList:
        continue;  // the export window has none
    }
    w->setObjectName(QString::fromLatin1(c.name));
    if (c.bold) w->setFont(bold);
    if (c.kind == ControlPlace::Kind::kLabel) {
      w->move(place.topLeft());
      w->adjustSize();
    } else {
      w->setGeometry(place);
    }
  }
  const auto control = [this]<typename W>(W*& to, const char* name) { to = findChild<W*>(QString::fromLatin1(name)); };
  control(Command1, "Command1");
  control(Command2, "Command2");
  control(Label3, "Label3");
  control(mskFrom, "mskFrom");
  control(Label4, "Label4");
  control(mskTo, "mskTo");
  control(lblMsg, "lblMsg");
  // The kinds' boxes, in the order of kDayBookKinds.
  for (std::size_t i = 0; i < std::size(kDayBookKinds); ++i) {
    control(kind_boxes_[i], kKindBoxNames[i]);
    // A click during a day-book run: the run reads its kinds as each starts.
    connect(kind_boxes_[i], &QCheckBox::stateChanged, this, [this, kind = kDayBookKinds[i].kind, box = kind_boxes_[i]] {
      if (day_book_) day_book_->kinds.Set(kind, box->checkState() == Qt::Checked);
    });
  }
  chkSales = kind_boxes_[0];
  chkPurchase = kind_boxes_[1];
  chkReceipt = kind_boxes_[2];
  chkPayment = kind_boxes_[3];
  chkJournal = kind_boxes_[4];
  Label3->setBuddy(mskFrom);
  Label4->setBuddy(mskTo);
}

void frmTallyImport::showEvent(QShowEvent* event) {
  if (!centred_) {
    centred_ = true;
    if (const QScreen* s = screen(); s != nullptr) {
      QRect r = frameGeometry();
      r.moveCenter(s->availableGeometry().center());
      move(r.topLeft());
    }
  }
  QWidget::showEvent(event);
}

void frmTallyImport::closeEvent(QCloseEvent* event) {
  // The run goes on while the question is open; a Yes stops it at its
  // next record, and the window closes once it has ended.
  if (!close_.RequestClose([this] { return running_; },
                           [this](const BoxText& question) { return boxes_.Ask(this, MessageOf(question)); })) {
    event->ignore();
    return;
  }
  session_.reset();  // unload: the connection closes
  event->accept();
}

void frmTallyImport::SetProgress(const std::string& text, std::int64_t done, std::int64_t total) {
  if (pacer_.Offer(text, done, total)) {
    pending_progress_->stop();
    ShowProgress(text);
  } else if (!pending_progress_->isActive()) {
    pending_progress_->start(pacer_.interval());
  }
}

void frmTallyImport::ShowPendingProgress() {
  if (const auto t = pacer_.TakePending()) ShowProgress(t->text);
}

void frmTallyImport::ShowProgress(const std::string& text) {
  lblMsg->setText(QtText(text));
  lblMsg->adjustSize();
}

void frmTallyImport::ProcessEvents() {
  QCoreApplication::processEvents();
  if (close_.stop_requested()) throw RunStopped();
}

std::string frmTallyImport::FromDateText() const { return mskFrom->text().toStdString(); }

std::string frmTallyImport::ToDateText() const { return mskTo->text().toStdString(); }

DayBookKinds frmTallyImport::TickedKinds() const {
  DayBookKinds kinds = DayBookKinds::None();
  for (std::size_t i = 0; i < std::size(kDayBookKinds); ++i)
    kinds.Set(kDayBookKinds[i].kind, kind_boxes_[i]->checkState() == Qt::Checked);  // greyed is not ticked
  return kinds;
}

void frmTallyImport::Command1_Click() {
  if (running_ || session_ == nullptr) return;
  Run(RunKind::kMasters, [this](OutputReader* check) { return ExportMasters(*session_, *this, check); });
}

void frmTallyImport::Command2_Click() {
  if (running_ || session_ == nullptr) return;
  try {
    day_book_.emplace(
        DayBookRequest{DayRange::Of(session_->dates(), FromDateText(), ToDateText()), TickedKinds()});
  } catch (const DatesRefused& e) {
    const DateWarning& warning = e.warning();
    boxes_.Show(this, MessageOf(DateWarningBox(warning)));
    (warning.focus == DateWarning::Focus::kFrom ? mskFrom : mskTo)->setFocus(Qt::OtherFocusReason);
    return;
  }
  Run(RunKind::kDayBook,
      [this](OutputReader* check) { return ExportDayBook(*session_, *day_book_, *this, check); });
  day_book_.reset();
}

void frmTallyImport::Run(RunKind kind, const std::function<RunReport(OutputReader* check)>& run) {
  RunReport report;
  const auto check = CheckForRun(kind, session_->settings().out_dir);
  try {
    RunInProgress in_progress(*this);
    FullPathReader reader(*check);
    report = run(&reader);
  } catch (const std::exception& e) {
    // The runs report what goes wrong; anything else still leaves the
    // window open and usable.
    pending_progress_->stop();
    ShowPendingProgress();
    boxes_.Show(this, MessageOf(RunFailedBox(e)));
    return;
  }
  pending_progress_->stop();
  ShowPendingProgress();
  if (close_.TakeStopRequest()) {
    // Stopped on the way out: the window closes with nothing more to say.
    close();
    return;
  }
  ShowRunEnd(report, *check);
}

void frmTallyImport::ShowRunEnd(const RunReport& report, check::CheckWhileWriting& check) {
  RunEnd end = EndOfRun(report, check);
  if (end.box.title.isEmpty()) end.box.title = windowTitle();  // the window's caption, not the program's name
  ShowProgress(end.status.toStdString());
  boxes_.Show(this, end.box);
}

}  // namespace tally::window
