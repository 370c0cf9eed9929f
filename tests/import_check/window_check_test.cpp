// The export window's end box says what the check of the file just written
// found: the kinds of problem in the box, the check's whole report under its
// details, and after a day-book run with Master.xml beside it the check of
// both files, which finds the names that neither file creates.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <sstream>

#include "import_check/check.h"
#include "import_check/report.h"
#include "window_support.h"

namespace tally::window {
namespace {

using tally::test::ReadFile;
using tally::test::SqliteFixture;
using test::LoadedWindow;
using test::TypeInto;

void Click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

TEST(ExportWindowCheck, TheEndBoxSaysWhatTheCheckFoundAndTheDetailsListIt) {
  // The window's book, with a GSTIN whose check character is wrong and a
  // bill whose net amount is a rupee more than its line; its journal names
  // "Office Rent", which is no customer.
  SqliteFixture db({ReadFile(tally::test::TestData("app/window/fixture.sql")),
                    "update customerdetail set GSTIN = '27AAKFS1234K1Z5' where ccode = 1;"
                    "update billingmaster set netamt = 951 where billid = 1;"});
  LoadedWindow w(db);
  TypeInto(w->mskFrom, "100426");
  Click(w->Command2);  // alone in its folder
  Click(w->Command1);
  Click(w->Command2);  // beside Master.xml
  ASSERT_EQ(w.boxes.shown.size(), 3u);
  for (const auto& m : w.boxes.shown) {
    EXPECT_EQ(m.title, "Done with Problems");
    EXPECT_EQ(m.icon, MessageIcon::kWarning);
    EXPECT_FALSE(m.text.contains("tallyimport check")) << m.text.toStdString();  // nothing to type
  }
  const std::string transactions = (w.out / "Transaction.xml").string();
  const std::string contents = "\nSales: 2\nPurchase: 0\nReceipt: 1\nPayment: 0\nJournal: 1\n\n";
  EXPECT_EQ(w.boxes.shown[0].text.toStdString(),
            "Done, with 2 problems.\n\n" + transactions + contents +
                "Check of Transaction.xml: 2 problems that Tally will refuse:\n"
                "- 1 voucher that does not balance\n- 1 GSTIN that is not valid\n\n"
                "Show Details... lists every one in full.");
  EXPECT_EQ(w.boxes.shown[1].text.toStdString(),
            "Done, with 1 problem.\n\n" + (w.out / "Master.xml").string() +
                "\naccount groups: 2\nledgers: 5\nunits: 1\nstock groups: 1\nstock items: 2\n\n"
                "Check of Master.xml: 1 problem that Tally will refuse:\n- 1 GSTIN that is not valid\n\n"
                "Show Details... lists every one in full.");
  EXPECT_EQ(w.boxes.shown[2].text.toStdString(),
            "Done, with 4 problems.\n\n" + transactions + contents +
                "Check of Master.xml and Transaction.xml: 4 problems that Tally will refuse:\n"
                "- 1 voucher that does not balance\n"
                "- 1 name no master creates and Tally does not predefine\n"
                "- 2 GSTINs that are not valid\n\n"
                "Show Details... lists every one in full.");
  // The details are the check's own report of both files.
  const std::string details = w.boxes.shown[2].details.toStdString();
  EXPECT_EQ(details.rfind("Checked " + (w.out / "Master.xml").string() + " (11 masters, 0 vouchers) and " +
                              transactions + " (0 masters, 4 vouchers).\n",
                          0),
            0u)
      << details;
  EXPECT_NE(details.find("  ledger \"Office Rent\": named by Journal J/001 of 11-04-2026 at Transaction.xml line "),
            std::string::npos)
      << details;
  EXPECT_NE(details.find("\n4 problems: Tally would reject part of the import.\n"), std::string::npos) << details;
  // Checked while Transaction.xml was written: the report of both files read
  // from the disk, whole.
  check::Check read;
  read.Scan(w.out / "Master.xml");
  read.Scan(w.out / "Transaction.xml");
  std::ostringstream report;
  check::PrintCheckReport(report, read.Finish());
  EXPECT_EQ(details, report.str());
  EXPECT_EQ(w->lblMsg->text(), "Done with problems: Transaction.xml, 4 vouchers.");
}

}  // namespace
}  // namespace tally::window
