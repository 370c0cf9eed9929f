// The export window's runs, started by clicking: the date warnings, the
// master and day-book runs with the files they write, the label and the end
// box, runs in a row, what a click or a close during a run does, a run
// stopped, and runs that meet problems or cannot write their file.
#include <gtest/gtest.h>

#include <algorithm>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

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

// A clean run's box: "Done", then the file's full path.
void ExpectDone(const Message& m, const std::filesystem::path& file) {
  EXPECT_TRUE(m.text.startsWith(QString::fromStdString("Done\n\n" + file.string() + "\n"))) << m.text.toStdString();
  EXPECT_EQ(m.title, "DORV Tally Import Utility (support@dorv.example)");  // the window's caption
  EXPECT_EQ(m.icon, MessageIcon::kInformation);
  EXPECT_TRUE(m.details.isEmpty());
}

void ExpectDone(const LoadedWindow& w, const char* file) {
  ASSERT_EQ(w.boxes.shown.size(), 1u);
  ExpectDone(w.boxes.shown[0], w.out / file);
}

// No temporary file beside the import files.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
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
      {"", "300426", "Please enter a valid date from.\nType the date as dd/mm/yy or dd/mm/yyyy, e.g. 01/04/26.", "Invalid Date",
       "mskFrom"},
      {"3104", "", "Please enter a valid date from.\nType the date as dd/mm/yy or dd/mm/yyyy, e.g. 01/04/26.", "Invalid Date",
       "mskFrom"},
      {"300426", "", "Please enter a valid date to.\nType the date as dd/mm/yy or dd/mm/yyyy, e.g. 01/04/26.", "Invalid Date",
       "mskTo"},
      {"300426", "310426", "Please enter a valid date to.\n31/04/26: April 2026 has 30 days.", "Invalid Date",
       "mskTo"},
      {"310221", "300426", "Please enter a valid date from.\n31/02/21: February 2021 has 28 days.", "Invalid Date",
       "mskFrom"},
      {"120520", "100520", "Please enter a valid date range.\nDate To is before Date From.", "Invalid Date Range",
       "mskTo"},
      {"01/04/2026", "31/03/26", "Please enter a valid date range.\nDate To is before Date From.",
       "Invalid Date Range", "mskTo"},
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
  // A blank inside a field, as only the program can set it, is refused as
  // it always was.
  LoadedWindow w(db);
  w->mskFrom->setText("12/ 5/20");
  Click(w->Command2);
  ASSERT_EQ(w.boxes.shown.size(), 1u);
  EXPECT_EQ(w.boxes.shown[0].text, "Please enter a valid date from.\nType the date as dd/mm/yy or dd/mm/yyyy, e.g. 01/04/26.");
}

TEST(ExportWindowRuns, DatesWithFourDigitYearsWriteTheFileOfThoseDays) {
  SqliteFixture db({Fixture()});
  LoadedWindow w(db);
  TypeInto(w->mskFrom, "10/04/2026");
  TypeInto(w->mskTo, "1/4/26");  // 01/04/26: before From
  Click(w->Command2);
  ASSERT_EQ(w.boxes.shown.size(), 1u);
  EXPECT_EQ(w.boxes.shown[0].title, "Invalid Date Range");
  TypeInto(w->mskTo, "11/04/2026");
  Click(w->Command2);
  ASSERT_EQ(w.boxes.shown.size(), 2u);
  ExpectDone(w.boxes.shown[1], w.out / "Transaction.xml");
  EXPECT_EQ(ReadFile(w.out / "Transaction.xml"),
            CommandLineFile(db, {"daybook", "--from", "10/04/26", "--to", "11/04/26"}, "Transaction.xml"));
}

TEST(ExportWindowRuns, ProcessMastersWritesTheCommandLinesFileAndSaysDone) {
  SqliteFixture db({Fixture()});
  LoadedWindow w(db);
  TypeInto(w->mskFrom, "");  // the master run takes nothing from the boxes
  w->chkSales->setChecked(false);
  w->Command2->setFocus();
  Click(w->Command1);
  EXPECT_EQ(ReadFile(w.out / "Master.xml"), CommandLineFile(db, {"masters"}, "Master.xml"));
  ExpectDone(w, "Master.xml");
  EXPECT_EQ(w.boxes.shown[0].text.toStdString(),
            "Done\n\n" + (w.out / "Master.xml").string() +
                "\naccount groups: 2\nledgers: 5\nunits: 1\nstock groups: 1\nstock items: 2"
                "\n\nCheck of Master.xml: no problems.");
  EXPECT_EQ(w->lblMsg->text(), "Done: Master.xml, 11 masters.");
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
  ExpectDone(w, "Transaction.xml");
  EXPECT_EQ(w.boxes.shown[0].text.toStdString(),
            "Done\n\n" + (w.out / "Transaction.xml").string() +
                "\nSales: 2\nPurchase: 0\nReceipt: 1\nPayment: 0\nJournal: 1"
                "\n\nCheck of Transaction.xml: no problems.");
  EXPECT_EQ(w->lblMsg->text(), "Done: Transaction.xml, 4 vouchers.");
}

TEST(ExportWindowRuns, TheLabelShowsAFewTextsASecondAndAlwaysTheLast) {
  SqliteFixture db({});
  LoadedWindow w(db);
  w->SetProgress("Processing Sales 1 of 3", 1, 3);
  w->SetProgress("Processing Sales 2 of 3", 2, 3);  // too soon: held back
  w->SetProgress("Processing Sales 3 of 3", 3, 3);
  EXPECT_EQ(w->lblMsg->text(), "Processing Sales 1 of 3");
  // The last text held back comes when its time does.
  QTRY_COMPARE_WITH_TIMEOUT(w->lblMsg->text(), QStringLiteral("Processing Sales 3 of 3"), 5000);
}

TEST(ExportWindowRuns, ARunThatWritesNoRecordSaysSoAndNamesTheKindsNotTicked) {
  SqliteFixture db({});
  LoadedWindow w(db);
  w->chkPurchase->setChecked(false);
  w->chkJournal->setChecked(false);
  TypeInto(w->mskFrom, "010427");  // a year mistyped
  TypeInto(w->mskTo, "300427");
  Click(w->Command2);
  ASSERT_EQ(w.boxes.shown.size(), 1u);
  const Message& m = w.boxes.shown[0];
  EXPECT_EQ(m.text.toStdString(),
            "Done. No vouchers between 01/04/27 and 30/04/27 (sales 0, receipt 0, payment 0).\n\n" +
                (w.out / "Transaction.xml").string() +
                "\nSales: 0\nReceipt: 0\nPayment: 0\nNot ticked, not written: Purchase, Journal"
                "\n\nCheck of Transaction.xml: no problems.");
  EXPECT_EQ(m.title, "DORV Tally Import Utility (support@dorv.example)");
  EXPECT_EQ(m.icon, MessageIcon::kWarning);
  EXPECT_EQ(w->lblMsg->text(), "Done: No vouchers between 01/04/27 and 30/04/27 (sales 0, receipt 0, payment 0).");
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
  // Master.xml beside: the day-book's box has the check of both files (the
  // journal's "Office Rent" is no customer, so no master creates it).
  for (const auto& m : w.boxes.shown) EXPECT_TRUE(m.text.startsWith("Done")) << m.text.toStdString();
  EXPECT_EQ(w->session(), session);
  EXPECT_EQ(w->session()->connection().get(), connection);
  const std::string second = ReadFile(w.out / "Transaction.xml");
  EXPECT_EQ(first.find("INV/003"), std::string::npos);
  EXPECT_NE(second.find("INV/003"), std::string::npos);
  EXPECT_EQ(second, CommandLineFile(db, {"daybook", "--from", "10/04/26", "--to", "30/04/26"},
                                    "Transaction.xml"));
}

// Files written into the current folder (the default --out) are named by
// their full paths, in the box and in the check's details alike.
TEST(ExportWindowRuns, TheDetailsNameTheFilesByTheirFullPaths) {
  SqliteFixture db({Fixture()});
  tally::test::TempDir here;
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(here.path());
  Settings s;
  s.out_dir = "folder/..";
  {
    LoadedWindow w(db, s);
    TypeInto(w->mskFrom, "100426");
    Click(w->Command1);
    Click(w->Command2);
    ASSERT_EQ(w.boxes.shown.size(), 2u);
    const Message& m = w.boxes.shown[1];
    EXPECT_EQ(m.title, "Done with Problems");
    const std::string full = std::filesystem::canonical(here.path()).string();
    EXPECT_NE(m.text.toStdString().find("\n\n" + full + "/Transaction.xml\n"), std::string::npos) << m.text.toStdString();
    const std::string details = m.details.toStdString();
    EXPECT_NE(details.find(full + "/Master.xml"), std::string::npos) << details;
    EXPECT_NE(details.find(full + "/Transaction.xml"), std::string::npos) << details;
    EXPECT_EQ(details.find("./"), std::string::npos) << details;
    EXPECT_EQ(details.find("folder"), std::string::npos) << details;
  }
  std::filesystem::current_path(before);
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
  ExpectDone(w, "Transaction.xml");
  EXPECT_EQ(ReadFile(w.out / "Transaction.xml"),
            CommandLineFile(db,
                            {"daybook", "--from", "10/04/26", "--to", "11/04/26", "--only",
                             "sales,receipt,payment"},
                            "Transaction.xml"));
}

TEST(ExportWindowRuns, AClickDuringARunStartsNothingAndACloseAnsweredNoGoesOn) {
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
  ASSERT_EQ(w.boxes.asked.size(), 1u);
  EXPECT_EQ(w.boxes.asked[0].text, "A run is in progress. Stop it?\nThe previous file is kept.");
  EXPECT_EQ(w.boxes.asked[0].title, "Run in Progress");
  ExpectDone(w, "Master.xml");  // one run, one box
  EXPECT_FALSE(std::filesystem::exists(w.out / "Transaction.xml"));
  EXPECT_EQ(ReadFile(w.out / "Master.xml"), CommandLineFile(db, {"masters"}, "Master.xml"));
  EXPECT_NE(w->session(), nullptr);
  EXPECT_TRUE(w->close());  // and after the run the window closes
  EXPECT_EQ(w->session(), nullptr);
}

TEST(ExportWindowRuns, AStopAskedForDuringARunKeepsThePreviousFileAndClosesTheWindow) {
  SqliteFixture db({Fixture()});
  for (const bool masters : {true, false}) {
    const char* file = masters ? "Master.xml" : "Transaction.xml";
    SCOPED_TRACE(file);
    LoadedWindow w(db);
    TypeInto(w->mskFrom, "100426");
    tally::test::WriteFile(w.out / file, "the previous file");
    w.boxes.answer = true;
    bool asked_during_run = false;
    WhenEventsAreProcessed([&] {
      EXPECT_FALSE(w->close());  // not yet: the run stops first
      asked_during_run = w->running() && w.boxes.asked.size() == 1;
    });
    Click(masters ? w->Command1 : w->Command2);
    EXPECT_TRUE(asked_during_run);
    EXPECT_FALSE(w->running());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->session(), nullptr);  // unloaded
    EXPECT_TRUE(w.boxes.shown.empty());
    EXPECT_EQ(ReadFile(w.out / file), "the previous file");
    EXPECT_EQ(FilesIn(w.out.path()), std::vector<std::string>{file});
  }
}

TEST(ExportWindowRuns, ARunWithProblemsSaysThemShortAndListsThemWholeUnderDetails) {
  SqliteFixture db({ReadFile(tally::test::TestData("exports/masters/fixture.sql"))});
  LoadedWindow w(db);
  Click(w->Command1);
  ASSERT_EQ(w.boxes.shown.size(), 1u);
  const Message& m = w.boxes.shown[0];
  EXPECT_EQ(m.icon, MessageIcon::kWarning);
  EXPECT_EQ(m.title, "Done with Problems");
  const std::string text = m.text.toStdString();
  EXPECT_EQ(text.rfind("Done, with 16 problems.\n\n" + (w.out / "Master.xml").string() + "\naccount groups: ", 0), 0u)
      << text;
  EXPECT_NE(text.find("\n\nProblems of the run:\n- account groups (negative codes): a customer type was left out: "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nand 4 more.\n\nCheck of Master.xml: 7 problems that Tally will refuse:\n"
                      "- 5 sets of masters whose names Tally takes as one\n"
                      "- 2 GSTINs that are not valid\n\nShow Details... lists every one in full."),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("tallyimport check"), std::string::npos);  // nothing to type
  // The details: every problem of the run, then the check's whole report.
  const std::string details = m.details.toStdString();
  EXPECT_EQ(details.rfind("Problems of the run:\n- account groups (negative codes): ", 0), 0u) << details;
  EXPECT_EQ(m.details.section(QStringLiteral("\nChecked "), 0, 0).count(QStringLiteral("\n- ")), 9);  // all of them
  EXPECT_NE(details.find("\nChecked " + (w.out / "Master.xml").string() + " ("), std::string::npos) << details;
  EXPECT_NE(details.find("\nMasters whose names Tally takes as one: 5\n"), std::string::npos) << details;
  EXPECT_EQ(w->lblMsg->text(), "Done with problems: Master.xml, 35 masters.");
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
  EXPECT_EQ(w->lblMsg->text(), "Not done: Transaction.xml was not written.");
  std::filesystem::remove(folder);  // a folder that is not there is made
  Click(w->Command1);
  ExpectDone(w.boxes.shown.back(), folder / "Master.xml");
}

}  // namespace
}  // namespace tally::window
