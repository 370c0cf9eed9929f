// The export window as it opens: its caption, frame, controls and their
// places, the date boxes, the load that cannot connect, and the real
// message box.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>

#include <QCheckBox>
#include <QAbstractButton>
#include <QTextEdit>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include "app/window/window_command.h"
#include "app/window/window_look.h"
#include "window_support.h"

namespace tally::window {
namespace {

using tally::test::SqliteFixture;
using test::LoadedWindow;
using test::RecordingBoxes;
using test::TypeInto;
using test::WhenEventsAreProcessed;

TEST(ExportWindow, OpensWithTodayInBothBoxesEveryKindTickedAndReady) {
  SqliteFixture db({});
  Settings s;
  s.support_email = "help@example.com";
  LoadedWindow w(db, s);
  EXPECT_EQ(w->windowTitle(), "DORV Tally Import Utility (help@example.com)");
  EXPECT_EQ(w->mskFrom->displayText(), "30/04/26");
  EXPECT_EQ(w->mskTo->displayText(), "30/04/26");
  for (QCheckBox* c : {w->chkSales, w->chkPurchase, w->chkReceipt, w->chkPayment, w->chkJournal})
    EXPECT_EQ(c->checkState(), Qt::Checked) << c->objectName().toStdString();
  EXPECT_EQ(w->lblMsg->text(), "Ready.");
  EXPECT_TRUE(w.boxes.shown.empty());
  EXPECT_NE(w->session(), nullptr);
}

TEST(ExportWindow, IsAFixedCentredToolWindowWithoutMinimiseOrMaximise) {
  SqliteFixture db({});
  LoadedWindow w(db);
  const Qt::WindowFlags f = w->windowFlags();
  EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(f & Qt::CustomizeWindowHint);
  EXPECT_TRUE(f & Qt::WindowTitleHint);
  EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
  ASSERT_EQ(w->screen()->logicalDotsPerInchY(), 96.0);
  EXPECT_EQ(w->height(), 107);
  EXPECT_EQ(w->minimumSize(), w->maximumSize());
  EXPECT_LE((w->frameGeometry().center() - w->screen()->availableGeometry().center()).manhattanLength(), 1);
  EXPECT_FALSE(w->windowIcon().isNull());
  EXPECT_EQ(QFontInfo(w->font()).family(), "Tahoma");
  EXPECT_DOUBLE_EQ(w->font().pointSizeF(), 8.25);
}

TEST(ExportWindow, TheCaptionIsNeverCutALongAddressWidensTheWindow) {
  SqliteFixture db({});
  for (const char* address : {"support@dorv.example", "accounts-helpdesk@a-rather-long-company-name.example.co.in"}) {
    SCOPED_TRACE(address);
    Settings s;
    s.support_email = address;
    LoadedWindow w(db, s);
    EXPECT_GE(w->width(), CaptionWidth(w->windowTitle()));
    EXPECT_EQ(w->minimumSize(), w->maximumSize());  // still of a fixed size
    EXPECT_EQ(w->height(), 107);
    // No desktop reports its title font here: room is left for a window
    // manager's 12-point bold, which the designed width (483) does not hold.
    EXPECT_GT(w->width(), 483);
  }
}

TEST(ExportWindow, TheCaptionIsMeasuredWithTheTitleFontADesktopReports) {
  const QString caption = QStringLiteral("DORV Tally Import Utility (support@dorv.example)");
  const int room = CaptionWidth(caption);  // no desktop here (the tests' environment)
  qputenv("XDG_CURRENT_DESKTOP", "KDE");
  const QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  const int reported = CaptionWidth(caption);
  qputenv("XDG_CURRENT_DESKTOP", "");
  // The theme here reports the application's font, narrower than the room
  // left where nothing is reported.
  EXPECT_LT(reported, room);
  EXPECT_GE(reported, QFontMetrics(title).horizontalAdvance(caption) + 110);
}

// The controls in their rows, in reading order: the two buttons one above
// the other at the left; right of them the date row, then the row of kinds;
// the message below the buttons. Each shows all it holds: its text (a date
// box: a date of four-digit year) fits before the next control of its row
// starts and inside the window, a line of text and a check box's tick fit
// its height. The Tab key goes in the same order.
TEST(ExportWindow, ControlsStandInOrderInTabOrderAndNothingIsCutOff) {
  SqliteFixture db({});
  LoadedWindow w(db);
  const struct {
    QWidget* control;
    const char* name;
    const char* caption;
  } controls[] = {
      {w->Command1, "Command1", "Process Masters"}, {w->Command2, "Command2", "Process DayBook"},
      {w->Label3, "Label3", "Date &From"},          {w->mskFrom, "mskFrom", ""},
      {w->Label4, "Label4", "Date &To"},            {w->mskTo, "mskTo", ""},
      {w->chkSales, "chkSales", "Sales"},           {w->chkPurchase, "chkPurchase", "Purchase"},
      {w->chkReceipt, "chkReceipt", "Receipts"},    {w->chkPayment, "chkPayment", "Payment"},
      {w->chkJournal, "chkJournal", "Journal"},     {w->lblMsg, "lblMsg", "Ready."},
  };
  // The rows, each left to right.
  const std::vector<std::vector<QWidget*>> rows = {
      {w->Label3, w->mskFrom, w->Label4, w->mskTo},
      {w->chkSales, w->chkPurchase, w->chkReceipt, w->chkPayment, w->chkJournal},
  };
  const auto needs = [](QWidget* c) {
    return qobject_cast<QLineEdit*>(c) != nullptr ? c->fontMetrics().horizontalAdvance("30/04/2026") + 8
                                                  : c->sizeHint().width();
  };
  const QRect inside = w->rect();
  QWidget* previous = nullptr;
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.control->objectName(), c.name);
    if (qobject_cast<QLineEdit*>(c.control) == nullptr) {
      EXPECT_EQ(c.control->property("text").toString(), c.caption);
    }
    EXPECT_TRUE(c.control->isVisible());
    // What it shows fits in its own width and inside the window, whole.
    EXPECT_LE(needs(c.control), c.control->width());
    EXPECT_TRUE(inside.contains(QRect(c.control->pos(), QSize(needs(c.control), c.control->height()))))
        << c.control->x() << "," << c.control->y() << " needs " << needs(c.control) << "x"
        << c.control->height() << " in " << inside.width() << "x" << inside.height();
    // A line of text fits its height, and so does a check box's tick.
    EXPECT_LE(c.control->fontMetrics().height(), c.control->height());
    if (qobject_cast<QCheckBox*>(c.control) != nullptr) {
      EXPECT_LE(c.control->style()->pixelMetric(QStyle::PM_IndicatorHeight), c.control->height());
    }
    // The Tab key goes through the controls in the order of the table.
    if (c.control->focusPolicy() & Qt::TabFocus) {
      if (previous != nullptr) {
        QWidget* next = previous->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
        EXPECT_EQ(next, c.control);
      }
      previous = c.control;
    }
  }
  // The buttons one above the other, neither over the other.
  EXPECT_EQ(w->Command1->x(), w->Command2->x());
  EXPECT_LE(w->Command1->y() + w->Command1->height(), w->Command2->y());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r + 1));
    const auto& row = rows[r];
    for (std::size_t i = 0; i < row.size(); ++i) {
      SCOPED_TRACE(row[i]->objectName().toStdString());
      EXPECT_EQ(row[i]->y(), row.front()->y()) << "not in its row";
      // right of the buttons
      EXPECT_GT(row[i]->x(), w->Command1->geometry().right());
      // what it shows ends before the next control of its row starts
      if (i + 1 < row.size()) {
        EXPECT_LE(row[i]->x() + needs(row[i]), row[i + 1]->x());
      }
    }
    // each row below the one before it
    if (r > 0) {
      EXPECT_LE(rows[r - 1].front()->y() + rows[r - 1].front()->height(), row.front()->y());
    }
  }
  EXPECT_GE(w->lblMsg->y(), w->Command2->y() + w->Command2->height());
  EXPECT_TRUE(w->Command1->font().bold());
  EXPECT_TRUE(w->Command2->font().bold());
  EXPECT_FALSE(w->chkSales->font().bold());
  EXPECT_EQ(w->Label3->buddy(), w->mskFrom);
  EXPECT_EQ(w->Label4->buddy(), w->mskTo);
}

TEST(ExportWindow, DateBoxTakesBothYearFormsAsTypedAndRefusesWhatItCannotTakeVisibly) {
  SqliteFixture db({});
  LoadedWindow w(db);
  QStringList refused;
  QObject::connect(w->mskFrom, &DateBox::refused, [&](const QString& why) { refused << why; });
  const struct {
    const char* keys;
    const char* text;
    int refusals;
  } cases[] = {
      {"01/04/2026", "01/04/2026", 0},  // a four-digit year, never cut
      {"01042026", "01/04/2026", 0},    // the "/" comes with a full day and month
      {"1/4/26", "01/04/26", 0},        // a "/" after one digit puts the 0 before it
      {"010426", "01/04/26", 0},
      {"01/04/20266", "01/04/2026", 1},  // a fifth digit of year is refused
      {"1a", "1", 1},                    // a key that cannot be taken is refused, each time
      {"12/ 5", "12/5", 1},
      {"12//", "12/", 1},
      {"/", "", 1},
      {"1-4", "14", 1},
      {"1.4.", "14", 2},
      {"2026-04-01", "01/04/2026", 0},  // an ISO date is taken as that date
      {"2026-4-01", "01/04/2026", 0},
      {"2026-04-31", "31/04/2026", 0},  // for the run's checks to judge
      {"2026-04-01-", "01/04/2026", 1},
      {"2026-041", "2026-04", 1},
      {"202-6", "20/26", 1},  // a "-" after less than a year
      {"2026--", "2026-", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    refused.clear();
    TypeInto(w->mskFrom, c.keys);
    EXPECT_EQ(w->FromDateText(), c.text);
    EXPECT_EQ(refused.size(), c.refusals);
    if (c.refusals > 0) {
      EXPECT_EQ(refused.front(), "Type the date as dd/mm/yy or dd/mm/yyyy, e.g. 01/04/26.");
    }
  }
  // The hint stands above the box, clear of the check boxes below it.
  TypeInto(w->mskFrom, "x");
  QWidget* tip = nullptr;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (t->inherits("QTipLabel") && t->isVisible()) tip = t;
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->property("text").toString(), "Type the date as dd/mm/yy or dd/mm/yyyy, e.g. 01/04/26.");
  EXPECT_LE(tip->geometry().bottom(), w->mskFrom->mapToGlobal(QPoint(0, 0)).y());
  // Pasted, an ISO date is taken the same.
  QApplication::clipboard()->setText(QStringLiteral(" 2026-04-01\n"));
  TypeInto(w->mskFrom, "");
  QTest::keyClick(w->mskFrom, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(w->FromDateText(), "01/04/2026");
  // Typing over a full box: the digit after the cursor gives way.
  TypeInto(w->mskTo, "30/04/26");
  QTest::keyClick(w->mskTo, Qt::Key_Home);
  QTest::keyClicks(w->mskTo, "1");
  EXPECT_EQ(w->ToDateText(), "10/04/26");
  // A "/" over the one there moves on; a one-digit field gets its 0.
  TypeInto(w->mskTo, "1");
  w->mskTo->setText("1/04/26");
  w->mskTo->setCursorPosition(1);
  QTest::keyClicks(w->mskTo, "/");
  EXPECT_EQ(w->ToDateText(), "01/04/26");
  EXPECT_EQ(w->mskTo->cursorPosition(), 3);
  // What the program sets is kept as it stands, for the checks to judge.
  w->mskTo->setText("12/ 5/20");
  EXPECT_EQ(w->ToDateText(), "12/ 5/20");
  // The access keys of the labels go to their boxes.
  w->Command1->setFocus();
  QApplication::setActiveWindow(w.w.get());
  QTest::keyClick(w.w.get(), Qt::Key_T, Qt::AltModifier);
  EXPECT_EQ(w->focusWidget(), w->mskTo);
  QTest::keyClick(w.w.get(), Qt::Key_F, Qt::AltModifier);
  EXPECT_EQ(w->focusWidget(), w->mskFrom);
}

TEST(ExportWindow, AConnectionThatCannotBeOpenedIsShownAndNoWindowOpens) {
  Settings s;
  s.connect_text = "DSN=NoSuchDataSource;UID=tally;Pwd={s3cr;et}}pw}";
  RecordingBoxes boxes;
  const auto before = QApplication::topLevelWidgets().size();
  EXPECT_EQ(OpenExportWindow(s, boxes), 1);
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].icon, MessageIcon::kCritical);
  EXPECT_EQ(boxes.shown[0].title, "DORV Tally Import Utility (support@dorv.example)");
  // What was tried, without its password, what the driver said, what to do.
  const std::string text = boxes.shown[0].text.toStdString();
  EXPECT_TRUE(text.starts_with("The database cannot be opened.\n\n"
                               "Tried: DSN=NoSuchDataSource;UID=tally;Pwd=***\n[IM002] "))
      << text;
  EXPECT_NE(text.find("Data source name not found"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\n\nDefine the data source \"NoSuchDataSource\" in ~/.odbc.ini or "
                             "/etc/odbc.ini, or start the program with --connect; see the README. "
                             "No data source is defined here."))
      << text;
  EXPECT_EQ(text.find("s3cr"), std::string::npos) << text;
}

TEST(ExportWindow, OpensWithoutACommandOnTheDataSourceOfItsOptions) {
  const auto specs = WindowOptions();
  const Settings none = WindowSettings(cli::Options(specs, {}));
  EXPECT_EQ(none.connect_text, "DSN=Office");
  EXPECT_EQ(none.support_email, "support@dorv.example");
  const Settings set = WindowSettings(cli::Options(
      specs, {"--connect", "Driver=SQLite3;Database=demo.db", "--support-email=help@example.com", "--out", "out"}));
  EXPECT_EQ(set.connect_text, "Driver=SQLite3;Database=demo.db");
  EXPECT_EQ(set.support_email, "help@example.com");
  EXPECT_EQ(set.out_dir, "out");
  EXPECT_THROW(WindowSettings(cli::Options(specs, {"--connect", "x", "masterz"})), cli::UsageError);

  // The window's options in the help, whole: tests/app/cases/help.case.
  const auto bad = tally::test::RunProgram({"--support-email"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "tallyimport: --support-email needs a value: --support-email ADDRESS\n"
                     "Try `tallyimport --help`.\n");
}

TEST(ExportWindow, TheProgramEndsWhenTheWindowCloses) {
  SqliteFixture db({});
  Settings s;
  s.connect_text = db.connect_text();
  RecordingBoxes boxes;
  bool last_closed = false;
  const auto c = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { last_closed = true; });
  WhenEventsAreProcessed([&] {
    for (QWidget* t : QApplication::topLevelWidgets())
      if (auto* w = qobject_cast<frmTallyImport*>(t)) w->close();
    if (!last_closed) QApplication::exit(99);  // the loop would go on without a window
  });
  EXPECT_EQ(OpenExportWindow(s, boxes), 0);
  EXPECT_TRUE(last_closed);
  EXPECT_TRUE(boxes.shown.empty());
  QObject::disconnect(c);
}

TEST(ExportWindow, UnloadClosesTheConnection) {
  SqliteFixture db({});
  LoadedWindow w(db);
  EXPECT_TRUE(w->close());
  EXPECT_EQ(w->session(), nullptr);
}

TEST(MessageBoxes, TheRealBoxIsModalWithOneOkButton) {
  const struct {
    MessageIcon icon;
    QMessageBox::Icon shows;
  } cases[] = {{MessageIcon::kInformation, QMessageBox::Information},
               {MessageIcon::kWarning, QMessageBox::Warning},
               {MessageIcon::kCritical, QMessageBox::Critical}};
  QWidget parent;
  parent.show();
  for (const auto& c : cases) {
    struct Seen {
      bool found = false, modal = false;
      Qt::WindowModality modality = Qt::NonModal;
      int buttons = 0;
      QString ok, text, title;
      QMessageBox::Icon icon = QMessageBox::NoIcon;
      int width = 0;
    } seen;
    WhenEventsAreProcessed([&seen] {
      QMessageBox* box = nullptr;
      for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(t); b != nullptr && b->isVisible()) box = b;
      if (box == nullptr) return;
      seen = {QApplication::activeModalWidget() == box, box->isModal(), box->windowModality(), static_cast<int>(box->buttons().size()),
              box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->text() : QString(),
              box->text(), box->windowTitle(), box->icon(), box->width()};
      QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
    });
    // A title longer than the text: the box is made wide enough for it.
    ModalMessageBoxes::Instance().Show(&parent, {"Please enter a valid date to.", "Invalid Date Range of the Day Book", c.icon, {}});
    ASSERT_TRUE(seen.found);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_EQ(seen.ok, "OK");
    EXPECT_EQ(seen.text, "Please enter a valid date to.");
    EXPECT_EQ(seen.title, "Invalid Date Range of the Day Book");
    EXPECT_GE(seen.width, CaptionWidth(seen.title));
    EXPECT_EQ(seen.icon, c.shows);
  }
}

// The details pane of a box shows twenty lines once opened, and grows with
// the box; a box without a title of its own takes its window's caption.
TEST(MessageBoxes, TheDetailsPaneGrowsWithTheBoxAndABoxTakesItsWindowsCaption) {
  QWidget parent;
  parent.setWindowTitle(QStringLiteral("DORV Tally Import Utility (support@dorv.example)"));
  parent.show();
  QString details;
  for (int i = 1; i <= 60; ++i) details += QStringLiteral("- problem %1\n").arg(i);
  int shown_lines = 0, grown_by = -1;
  QString title;
  WhenEventsAreProcessed([&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    title = box->windowTitle();
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == QMessageBox::ActionRole) b->click();  // Show Details...
    QApplication::processEvents();
    auto* pane = box->findChild<QTextEdit*>();
    if (pane != nullptr && pane->isVisible()) {
      shown_lines = pane->height() / pane->fontMetrics().lineSpacing();
      const int before = pane->height();
      box->resize(box->width() + 100, box->height() + 200);
      QApplication::processEvents();
      grown_by = pane->height() - before;
    }
    box->done(QMessageBox::Ok);
  });
  ModalMessageBoxes::Instance().Show(&parent, {"Done, with 60 problems.", {}, MessageIcon::kWarning, details});
  EXPECT_EQ(title, parent.windowTitle());
  EXPECT_GE(shown_lines, 19);
  EXPECT_GE(grown_by, 150);
}

}  // namespace
}  // namespace tally::window
