// The export window's runs, started by clicking: the date warnings, the
// master and day-book runs with the files they write, the label and the end
// box, runs in a row, what a click or a close during a run does, and runs
// that meet problems or cannot write their file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "exports/daybook/daybook_run.h"
#include "exports/masters/master_run.h"
#include "window_support.h"

namespace tally::window {
namespace {

using tally::test::ReadFile;
using tally::test::RunProgram;
using tally::test::SqliteFixture;
using tally::test::TempDir;
using test::LoadedWindow;
using test::TypeInto;
using test::WhenEventsAreProcessed;

std::string Fixture() {
  return ReadFile(tally::test::TestData("app/window/fixture.sql"));
}

void Click(QPushButton* b) {
  QTest::mouseClick(b, Qt::LeftButton);
}

// What the command line writes for these arguments, from the same database.
std::string CommandLineFile(const SqliteFixture& db, std::vector<std::string> args,
                            const std::string& file) {
  TempDir out;
  args.insert(args.end(), {"--connect", db.connect_text(), "--out", out.path().string()});
  const auto r = RunProgram(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return ReadFile(out / file);
}

// The last progress text of a run, told to a plain host.
template <typename RunFn>
std::string LastProgress(const SqliteFixture& db, RunFn run) {
  TempDir out;
  ExportSession session(tally::test::SettingsFor(db.connect_text(), out.path()));
  tally::test::RecordingHost host;
  host.from = "10/04/26";
  host.to = "11/04/26";
  run(session, host);
  return host.progress.empty() ? std::string() : host.progress.back();
}

void ExpectDone(const LoadedWindow& w) {
  ASSERT_EQ(w.boxes.shown.size(), 1u);
  EXPECT_EQ(w.boxes.shown[0].text, "Done");
  EXPECT_EQ(w.boxes.shown[0].title, "");
  EXPECT_EQ(w.boxes.shown[0].icon, MessageIcon::kInformation);
}

TEST(ExportWindowRuns, EachDateWarningWithItsTitleAndFocusAndNoFileTouched) {
  SqliteFixture db({Fixture()});
  const struct {
    const char* from;
    const char* to;
    const char* text;
    const char* title;
    const char* focus;
  } cases[] = {
      {"", "300426", "Please enter a valid date from.", "Invalid Date", "mskFrom"},
      {"3104", "", "Please enter a valid date from.", "Invalid Date", "mskFrom"},
      {"300426", "", "Please enter a valid date to.", "Invalid Date", "mskTo"},
      {"300426", "310426", "Please enter a valid date to.", "Invalid Date", "mskTo"},
      {"120520", "100520", "Please enter a valid date range.", "Invalid Date Range", "mskTo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " - " + c.to);
    LoadedWindow w(db);
    tally::test::WriteFile(w.out / "Transaction.xml", "older file");
    TypeInto(w->mskFrom, c.from);
    TypeInto(w->mskTo, c.to);
    QWidget* focus_while_shown = nullptr;
    w.boxes.on_show = [&](const Message&) { focus_while_shown = w->focusWidget(); };
    Click(w->Command2);
    ASSERT_EQ(w.boxes.shown.size(), 1u);
    EXPECT_EQ(w.boxes.shown[0].text, c.text);
    EXPECT_EQ(w.boxes.shown[0].title, c.title);
    EXPECT_EQ(w.boxes.shown[0].icon, MessageIcon::kWarning);
    EXPECT_EQ(focus_while_shown, w->Command2);  // the focus moves once the box is closed
    EXPECT_EQ(w->focusWidget()->objectName(), c.focus);
    EXPECT_EQ(ReadFile(w.out / "Transaction.xml"), "older file");
    EXPECT_EQ(w->lblMsg->text(), "Ready.");
  }
}

TEST(ExportWindowRuns, ProcessMastersWritesTheCommandLinesFileAndSaysDone) {
  SqliteFixture db({Fixture()});
  LoadedWindow w(db);
  TypeInto(w->mskFrom, "");  // the master run takes nothing from the boxes
  w->chkSales->setChecked(false);
  w->Command2->setFocus();
  Click(w->Command1);
  EXPECT_EQ(ReadFile(w.out / "Master.xml"), CommandLineFile(db, {"masters"}, "Master.xml"));
  ExpectDone(w);
  const std::string last =
      LastProgress(db, [](ExportSession& s, RunHost& h) { ExportMasters(s, h); });
  EXPECT_FALSE(last.empty());
  EXPECT_EQ(w->lblMsg->text().toStdString(), last);
  EXPECT_EQ(w->lblMsg->width(), w->lblMsg->sizeHint().width());  // sized to its text
  EXPECT_EQ(w->focusWidget(), w->Command1);                      // where the click put it
  for (QWidget* c : {static_cast<QWidget*>(w->Command1), static_cast<QWidget*>(w->Command2),
                     static_cast<QWidget*>(w->mskFrom), static_cast<QWidget*>(w->mskTo)})
    EXPECT_TRUE(c->isEnabled());
}

TEST(ExportWindowRuns, ProcessDayBookWritesTheRangeOfTheBoxesAndSaysDone) {
  SqliteFixture db({Fixture()});
  LoadedWindow w(db);
  TypeInto(w->mskFrom, "100426");
  TypeInto(w->mskTo, "110426");
  Click(w->Command2);
  EXPECT_EQ(ReadFile(w.out / "Transaction.xml"),
            CommandLineFile(db, {"daybook", "--from", "10/04/26", "--to", "11/04/26"},
                            "Transaction.xml"));
  ExpectDone(w);
  const std::string last =
      LastProgress(db, [](ExportSession& s, RunHost& h) { ExportDayBook(s, h); });
  EXPECT_EQ(last, "Processing Journal 1 of 1");
  EXPECT_EQ(w->lblMsg->text().toStdString(), last);
}

TEST(ExportWindowRuns, ARunThatWritesNoRecordLeavesTheLabelAsItWas) {
  SqliteFixture db({});
  LoadedWindow w(db);
  Click(w->Command2);
  ExpectDone(w);
  EXPECT_EQ(w->lblMsg->text(), "Ready.");
  EXPECT_EQ(ReadFile(w.out / "Transaction.xml"),
            ReadFile(tally::test::TestData("exports/golden/Transaction-empty.xml")));
}

TEST(ExportWindowRuns, RunsFollowOneAnotherOnOneConnection) {
  SqliteFixture db({Fixture()});
  LoadedWindow w(db);
  ExportSession* session = w->session();
  const SQLHDBC connection = session->connection().get();
  TypeInto(w->mskFrom, "100426");
  Click(w->Command1);
  Click(w->Command2);
  const std::string first = ReadFile(w.out / "Transaction.xml");
  // A bill more on the first day: the next run sees it and replaces the file.
  db.Exec(
      "insert into billingmaster values (3, 'INV/003', '2026-04-10 00:00:00', 2, 1, NULL, 95);"
      "insert into billingdetail values (13, 3, 1, 95, 95, 1);");
  Click(w->Command2);
  Click(w->Command1);
  ASSERT_EQ(w.boxes.shown.size(), 4u);
  for (const auto& m : w.boxes.shown) EXPECT_EQ(m.text, "Done");
  EXPECT_EQ(w->session(), session);
  EXPECT_EQ(w->session()->connection().get(), connection);
  const std::string second = ReadFile(w.out / "Transaction.xml");
  EXPECT_EQ(first.find("INV/003"), std::string::npos);
  EXPECT_NE(second.find("INV/003"), std::string::npos);
  EXPECT_EQ(second, CommandLineFile(db, {"daybook", "--from", "10/04/26", "--to", "30/04/26"},
                                    "Transaction.xml"));
}

TEST(ExportWindowRuns, CheckBoxesStayLiveAndEachIsReadWhenItsKindStarts) {
  SqliteFixture db({Fixture()});
  LoadedWindow w(db);
  TypeInto(w->mskFrom, "100426");
  TypeInto(w->mskTo, "110426");
  w->chkPurchase->setCheckState(Qt::PartiallyChecked);  // greyed: not ticked
  bool boxes_live = false;
  // During the sales a click on the journal box takes its tick off.
  WhenEventsAreProcessed([&] {
    boxes_live = w->chkJournal->isEnabled() && !w->mskFrom->isEnabled();
    QTest::mouseClick(w->chkJournal, Qt::LeftButton, {}, QPoint(6, w->chkJournal->height() / 2));
  });
  Click(w->Command2);
  EXPECT_TRUE(boxes_live);
  EXPECT_EQ(w->chkJournal->checkState(), Qt::Unchecked);
  ExpectDone(w);
  EXPECT_EQ(ReadFile(w.out / "Transaction.xml"),
            CommandLineFile(db,
                            {"daybook", "--from", "10/04/26", "--to", "11/04/26", "--only",
                             "sales,receipt,payment"},
                            "Transaction.xml"));
}

TEST(ExportWindowRuns, AClickOrACloseDuringARunStartsNothingAndClosesNothing) {
  SqliteFixture db({Fixture()});
  LoadedWindow w(db);
  struct {
    bool reached = false, closed = true, disabled = false;
  } during;
  WhenEventsAreProcessed([&] {
    during.reached = true;
    during.disabled = !w->Command1->isEnabled() && !w->Command2->isEnabled() &&
                      !w->mskFrom->isEnabled() && !w->mskTo->isEnabled();
    Click(w->Command2);
    Click(w->Command1);
    emit w->Command2->clicked();  // even past the disabled buttons
    emit w->Command1->clicked();
    during.closed = w->close();
  });
  Click(w->Command1);
  ASSERT_TRUE(during.reached);
  EXPECT_TRUE(during.disabled);
  EXPECT_FALSE(during.closed);
  EXPECT_TRUE(w->isVisible());
  ExpectDone(w);  // one run, one box
  EXPECT_FALSE(std::filesystem::exists(w.out / "Transaction.xml"));
  EXPECT_EQ(ReadFile(w.out / "Master.xml"), CommandLineFile(db, {"masters"}, "Master.xml"));
  EXPECT_NE(w->session(), nullptr);
  EXPECT_TRUE(w->close());  // and after the run the window closes
  EXPECT_EQ(w->session(), nullptr);
}

TEST(ExportWindowRuns, ARunWithProblemsEndsWithAWarningListingThem) {
  SqliteFixture db({ReadFile(tally::test::TestData("exports/masters/fixture.sql"))});
  LoadedWindow w(db);
  Click(w->Command1);
  ASSERT_EQ(w.boxes.shown.size(), 1u);
  const Message& m = w.boxes.shown[0];
  EXPECT_EQ(m.icon, MessageIcon::kWarning);
  EXPECT_EQ(m.title, "Done with Problems");
  EXPECT_TRUE(m.text.startsWith("Done, with 7 problems:\n\n- ")) << m.text.toStdString();
  EXPECT_EQ(m.text.count("\n- "), 7);
  EXPECT_TRUE(m.details.isEmpty());
  EXPECT_TRUE(std::filesystem::exists(w.out / "Master.xml"));
}

TEST(ExportWindowRuns, AFileThatCannotBeWrittenIsShownAndTheWindowStaysUsable) {
  SqliteFixture db({Fixture()});
  LoadedWindow w(db);
  // The output folder goes away under the open window, and a file takes
  // its name: no folder can be made there.
  const auto folder = w.out.path();
  std::filesystem::remove_all(folder);
  tally::test::WriteFile(folder, "");
  Click(w->Command1);
  Click(w->Command2);
  ASSERT_EQ(w.boxes.shown.size(), 2u);
  int i = 0;
  for (const char* file : {"Master.xml", "Transaction.xml"}) {
    const Message& m = w.boxes.shown[i++];
    EXPECT_EQ(m.icon, MessageIcon::kCritical);
    EXPECT_EQ(m.title, "Not Done");
    EXPECT_EQ(m.text.toStdString(), std::string(file) + " was not written.\n\nCannot write " +
                                        (folder / file).string() + ": Not a directory");
  }
  EXPECT_TRUE(w->Command1->isEnabled());
  EXPECT_TRUE(w->isVisible());
  std::filesystem::remove(folder);  // a folder that is not there is made

  Click(w->Command1);
  EXPECT_EQ(w.boxes.shown.back().text, "Done");
}

}  // namespace
}  // namespace tally::window
