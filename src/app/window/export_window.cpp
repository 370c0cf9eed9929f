/*
 * Shows the Qt window from which the masters and day-book exports are run, on the window's own
 * thread. A button's click hands Run a function that calls the export; the export gets the window
 * itself, to report progress and to let events through. Closing during a run does not close the
 * window: a Yes to the question sets stop_requested_, the next ProcessEvents throws RunStopped,
 * and Run closes the window afterwards. The session opened by Load serves the runs until the
 * window closes.
 */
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
#include "exports/daybook/date_checks.h"
#include "exports/daybook/daybook_run.h"
#include "exports/masters/master_run.h"

namespace tally::window {

QString ExportWindowCaption(const std::string& support_email) {
  return QStringLiteral("DORV Tally Import Utility (") + QtText(support_email) + QStringLiteral(")");
}

// While it lives a run is in progress: the buttons and the date boxes are
// disabled, and the window refuses to close. Afterwards the focus is where it
// was before.
class frmTallyImport::RunInProgress {
 public:
  // The focus is noted before Enable(false), because Qt takes the focus away from a widget that is
  // disabled.
  explicit RunInProgress(frmTallyImport& w) : w_(w), focus_(QApplication::focusWidget()) {
    w_.running_ = true;
    Enable(false);
  }
  // Enables first, since a disabled widget cannot take the focus. It also runs when an export
  // throws, so the window is usable again in either case.
  ~RunInProgress() {
    Enable(true);
    w_.running_ = false;
    if (focus_ != nullptr && focus_->isEnabled()) focus_->setFocus(Qt::OtherFocusReason);
  }
  RunInProgress(const RunInProgress&) = delete;
  RunInProgress& operator=(const RunInProgress&) = delete;

 private:
  // The kinds' check boxes are left out on purpose: their ticks may still change during a day-book
  // run.
  void Enable(bool on) {
    for (QWidget* c : {static_cast<QWidget*>(w_.Command1), static_cast<QWidget*>(w_.Command2),
                       static_cast<QWidget*>(w_.mskFrom), static_cast<QWidget*>(w_.mskTo)})
      c->setEnabled(on);
  }

  frmTallyImport& w_;
  // Becomes null by itself if the widget is deleted during the run.
  QPointer<QWidget> focus_;
};

// The session is opened before the window is made, so a database that cannot be opened leaves
// nothing to undo: the box is shown over no window, and the caller gets nullptr.
std::unique_ptr<frmTallyImport> frmTallyImport::Load(const Settings& settings, MessageBoxes& boxes,
                                                     const Clock& clock) {
  std::unique_ptr<ExportSession> session;
  try {
    session = std::make_unique<ExportSession>(settings);
  } catch (const DatabaseOpenError& e) {
    const OpenFailure& f = e.failure();
    boxes.Show(nullptr, {QStringLiteral("The database cannot be opened.\n\nTried: ") + QtText(f.tried) +
                             "\n" + QtText(f.driver) + "\n\n" + QtText(f.advice),
                         ExportWindowCaption(settings.support_email), MessageIcon::kCritical, {}});
    return nullptr;
  }
  std::unique_ptr<frmTallyImport> w(new frmTallyImport(std::move(session), boxes));
  w->setWindowTitle(ExportWindowCaption(settings.support_email));
  // A long support address widens the window, so that its caption is not cut.
  if (const int needs = CaptionWidth(w->windowTitle()); needs > w->width()) w->setFixedWidth(needs);
  // Both boxes start at today's date, a range of one day.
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
  // Must come before BuildControls, which derives the bold font from font() and sizes the labels
  // to their text.
  setFont(WindowFont());
  setWindowIcon(ProductIcon());
  BuildControls();
  pending_progress_ = new QTimer(this);
  // One shot per wait: SetProgress starts it again when another text is held back.
  pending_progress_->setSingleShot(true);
  connect(pending_progress_, &QTimer::timeout, this, &frmTallyImport::ShowPendingProgress);
  connect(Command1, &QPushButton::clicked, this, &frmTallyImport::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &frmTallyImport::Command2_Click);
}

frmTallyImport::~frmTallyImport() = default;

void frmTallyImport::BuildControls() {
  const Twips t = Twips::For(*this);
  setFixedSize(t.Size(7245, 1605));

  QFont bold = font();
  bold.setBold(true);
  const auto button = [&](const char* name, const char* caption, QRect place) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(bold);
    b->setAutoDefault(false);
    b->setGeometry(place);
    return b;
  };
  // A transparent label at its place, sized to its text.
  const auto label = [&](const char* name, const char* caption, QPoint place) {
    auto* l = new QLabel(QString::fromUtf8(caption), this);
    l->setObjectName(QString::fromLatin1(name));
    l->move(place);
    l->adjustSize();
    return l;
  };
  const auto date_box = [&](const char* name, QRect place) {
    auto* e = new DateBox(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(place);
    return e;
  };
  const auto check = [&](const char* name, const char* caption, QRect place) {
    auto* c = new QCheckBox(QString::fromUtf8(caption), this);
    c->setObjectName(QString::fromLatin1(name));
    // Ticked before the stateChanged connection is made, so each kind starts as chosen without a
    // signal being handled.
    c->setChecked(true);
    c->setGeometry(place);
    return c;
  };

  // In the order of the table, which is also the order of the Tab key.
  Command1 = button("Command1", "Process Masters", t.Rect(105, 150, 1635, 420));
  Command2 = button("Command2", "Process DayBook", t.Rect(105, 675, 1635, 420));
  Label3 = label("Label3", "Date &From", t.Rect(2040, 285, 750, 195).topLeft());
  mskFrom = date_box("mskFrom", t.Rect(2940, 285, 1275, 210));
  Label4 = label("Label4", "Date &To", t.Rect(4320, 285, 570, 195).topLeft());
  mskTo = date_box("mskTo", t.Rect(5250, 285, 1275, 210));
  // The kinds' boxes, "chk" and the kind's name, each at its left and with
  // its width.
  constexpr struct {
    int left, width;
  } kKindBoxPlaces[] = {{1890, 2235}, {2760, 2775}, {3885, 2775}, {4935, 2775}, {5955, 2775}};
  static_assert(std::size(kKindBoxPlaces) == std::size(kDayBookKinds), "a place for each kind's box");
  for (std::size_t i = 0; i < std::size(kDayBookKinds); ++i) {
    const DayBookKind& k = kDayBookKinds[i];
    const std::string name = "chk" + std::string(k.name);
    // The temporary caption lives until the call returns, and check copies it into a QString.
    kind_boxes_[i] = check(name.c_str(), std::string(k.caption).c_str(),
                           t.Rect(kKindBoxPlaces[i].left, 780, kKindBoxPlaces[i].width, 210));
    // A click during a day-book run: the run reads its kinds as each starts.
    connect(kind_boxes_[i], &QCheckBox::stateChanged, this, [this, kind = k.kind, box = kind_boxes_[i]] {
      // day_book_ is empty outside a day-book run; a tick changed then is picked up by TickedKinds
      // at the next click.
      if (day_book_) day_book_->kinds.Set(kind, box->checkState() == Qt::Checked);
    });
  }
  // These names rely on the order of kDayBookKinds: reordering that table would point them at
  // other kinds' boxes.
  chkSales = kind_boxes_[0];
  chkPurchase = kind_boxes_[1];
  chkReceipt = kind_boxes_[2];
  chkPayment = kind_boxes_[3];
  chkJournal = kind_boxes_[4];
  lblMsg = label("lblMsg", "Ready.", t.Rect(210, 1200, 525, 195).topLeft());
  // With a buddy, the & in a label's text becomes a shortcut: Alt+F goes to mskFrom and Alt+T to
  // mskTo.
  Label3->setBuddy(mskFrom);
  Label4->setBuddy(mskTo);
}

void frmTallyImport::showEvent(QShowEvent* event) {
  // Centred at the first show only, so that a window shown again stays where the user moved it.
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
  if (running_) {
    // The run goes on while the question is open; a Yes stops it at its
    // next record, and the window closes once it has ended.
    event->ignore();
    // A second close while the question is open, or after a Yes, must not ask again.
    if (asking_ || stop_requested_) return;
    asking_ = true;
    const bool stop = boxes_.Ask(this, {QStringLiteral("A run is in progress. Stop it?\nThe previous file is kept."),
                                        QStringLiteral("Run in Progress"), MessageIcon::kWarning, {}});
    asking_ = false;
    // Set only for a run in progress, because only ProcessEvents and the end of Run act on it.
    stop_requested_ = stop && running_;
    return;
  }
  session_.reset();  // unload: the connection closes
  event->accept();
}

void frmTallyImport::SetProgress(const std::string& text, std::int64_t done, std::int64_t total) {
  // A text shown at once makes the waiting one out of date, so its timer is stopped. A text held
  // back starts the timer only if it is idle; restarting it each time would let a quick stream of
  // updates put off the display again and again.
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
  // The label is only as large as its text, so a longer text would be cut without this.
  lblMsg->adjustSize();
}

void frmTallyImport::ProcessEvents() {
  // Clicks, closes and the progress timer are handled in here, so closeEvent may set
  // stop_requested_ just before it is tested. The throw then unwinds the export from wherever it
  // called.
  QCoreApplication::processEvents();
  if (stop_requested_) throw RunStopped();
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
  // session_ is null once the window has closed; running_ keeps a second run from starting inside
  // the first one's ProcessEvents.
  if (running_ || session_ == nullptr) return;
  Run(RunKind::kMasters, [this](OutputReader* check) { return ExportMasters(*session_, *this, check); });
}

void frmTallyImport::Command2_Click() {
  if (running_ || session_ == nullptr) return;
  try {
    // The request is built before emplace is entered, so refused dates leave day_book_ empty and
    // no run starts. It is a member, not a local, so that the check boxes can change its kinds
    // during the run.
    day_book_.emplace(
        DayBookRequest{DayRange::Of(session_->dates(), FromDateText(), ToDateText()), TickedKinds()});
  } catch (const DatesRefused& e) {
    const DateWarning& warning = e.warning();
    boxes_.Show(this, {QtText(warning.Message()), QtText(warning.title), MessageIcon::kWarning, {}});
    (warning.focus == DateWarning::Focus::kFrom ? mskFrom : mskTo)->setFocus(Qt::OtherFocusReason);
    return;
  }
  Run(RunKind::kDayBook,
      [this](OutputReader* check) { return ExportDayBook(*session_, *day_book_, *this, check); });
  // Reached after a failed run too, since Run catches standard exceptions.
  day_book_.reset();
}

void frmTallyImport::Run(RunKind kind, const std::function<RunReport(OutputReader* check)>& run) {
  RunReport report;
  // Made outside the try block because ShowRunEnd still needs it after the run.
  const auto check = CheckForRun(kind, session_->settings().out_dir);
  try {
    // Its scope ends with the try block, so running_ is false and the buttons are enabled before a
    // box is shown or close() is called.
    RunInProgress in_progress(*this);
    FullPathReader reader(*check);
    report = run(&reader);
  } catch (const std::exception& e) {
    // The runs report what goes wrong; anything else still leaves the
    // window open and usable.
    pending_progress_->stop();
    ShowPendingProgress();
    boxes_.Show(this, {QtText(e.what()), QStringLiteral("Not Done"), MessageIcon::kCritical, {}});
    return;
  }
  // The last text held back is shown now; a timeout left running could otherwise fire later,
  // during the end box.
  pending_progress_->stop();
  ShowPendingProgress();
  if (stop_requested_) {
    // Stopped on the way out: the window closes with nothing more to say.
    stop_requested_ = false;
    // closeEvent accepts this one, as running_ is false by now, and releases the session.
    close();
    return;
  }
  ShowRunEnd(report, *check);
}

void frmTallyImport::ShowRunEnd(const RunReport& report, check::CheckWhileWriting& check) {
  RunEnd end = EndOfRun(report, check);
  if (end.box.title.isEmpty()) end.box.title = windowTitle();  // the window's caption, not the program's name
  // Goes straight to the label, not through SetProgress, so the pacer cannot hold back the final
  // status; it is in place before the box opens.
  ShowProgress(end.status.toStdString());
  boxes_.Show(this, end.box);
}

}  // namespace tally::window
