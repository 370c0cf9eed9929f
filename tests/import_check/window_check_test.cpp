// The export window's end box says what the check of the file just written
// found: the plain "Done" when it is clean, else the problems of each kind
// and the command that lists them.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "window_support.h"

namespace tally::window {
namespace {

using tally::test::ReadFile;
using tally::test::SqliteFixture;
using test::LoadedWindow;
using test::TypeInto;

void Click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

TEST(ExportWindowCheck, TheEndBoxSaysWhatTheCheckOfTheFileFound) {
  // The window's clean book, with a GSTIN whose check character is wrong
  // and a bill whose net amount is a rupee more than its line.
  SqliteFixture db({ReadFile(tally::test::TestData("app/window/fixture.sql")),
                    "update customerdetail set GSTIN = '27AAKFS1234K1Z5' where ccode = 1;"
                    "update billingmaster set netamt = 951 where billid = 1;"});
  LoadedWindow w(db);
  TypeInto(w->mskFrom, "100426");
  Click(w->Command1);
  Click(w->Command2);
  ASSERT_EQ(w.boxes.shown.size(), 2u);
  for (const auto& m : w.boxes.shown) {
    EXPECT_EQ(m.title, "");
    EXPECT_EQ(m.icon, MessageIcon::kInformation);
  }
  EXPECT_EQ(w.boxes.shown[0].text.toStdString(),
            "Done\n\nCheck of Master.xml: 1 problem:\n  1 GSTIN that is not valid\n"
            "To list them: tallyimport check --master " + (w.out / "Master.xml").string());
  EXPECT_EQ(w.boxes.shown[1].text.toStdString(),
            "Done\n\nCheck of Transaction.xml: 2 problems:\n  1 voucher that does not balance\n"
            "  1 GSTIN that is not valid\n"
            "To list them: tallyimport check --transactions " + (w.out / "Transaction.xml").string());
}

TEST(ExportWindowCheck, ARunWithProblemsOfItsOwnListsTheCheckAfterThem) {
  SqliteFixture db({ReadFile(tally::test::TestData("exports/masters/fixture.sql"))});
  LoadedWindow w(db);
  Click(w->Command1);
  ASSERT_EQ(w.boxes.shown.size(), 1u);
  const std::string text = w.boxes.shown[0].text.toStdString();
  EXPECT_EQ(text.rfind("Done, with 7 problems:\n\n- ", 0), 0u) << text;
  EXPECT_NE(text.find("\n\nCheck of Master.xml: 7 problems:\n"
                      "  5 sets of masters whose names Tally takes as one\n"
                      "  2 GSTINs that are not valid\nTo list them: tallyimport check --master "),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace tally::window
