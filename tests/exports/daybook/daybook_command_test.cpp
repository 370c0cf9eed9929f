#include <algorithm>

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace tally {
namespace {

using test::ReadFile;
using test::RunProgram;
using test::SqliteFixture;
using test::TempDir;

std::string Fixture() { return ReadFile(test::TestData("exports/daybook/fixture.sql")); }

std::vector<std::string> DayBook(const SqliteFixture& db, const TempDir& out,
                                 std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"daybook", "--from", "10/04/26", "--to", "12/04/26",
                                   "--connect", db.connect_text(), "--out", out.path().string()};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// What a run with the fixture prints on standard output, its file in `out`.
std::string FixtureSummary(const TempDir& out) {
  const std::string file = (out / "Transaction.xml").string();
  return "Wrote " + file +
         "\n"
         "  Sales            4\n"
         "  Purchase         1\n"
         "  Receipt          2\n"
         "  Payment          1\n"
         "  Journal          0\n"
         "7 problems:\n"
         "  - Sales: bill billid 2 has no party: customerdetail has no row of "
         "ccode 7 and addcode 1; its voucher has no date, number or party\n"
         "  - Sales: bill S/004 has no party: customerdetail has no row of ccode "
         "Null and addcode 1; its voucher has no date, number or party\n"
         "  - Sales: 1 sundry has no name (BillSundryName is empty), on bill S/001 "
         "& <A>; posted to the ledger \"Unnamed Bill Sundry\"\n"
         "  - Sales: bill S/001 & <A> lacks its line billingdetail id 38: unit has "
         "no row of unit_code 99, the ucode of part No Such Unit (partcode 9)\n"
         "  - Sales: bill S/001 & <A> lacks its line billingdetail id 39: partlist "
         "has no row of partcode 77\n"
         "  - Receipt: voucher R/2 & <B> lacks its ledger line voucher_c id 8: "
         "customer has no row of ccode 999\n"
         "  - 1 voucher of the range in voucher_p was written by no kind: its vtype "
         "is Null or not Receipt, Payment or Journal\n"
         "Check of Transaction.xml: 11 problems:\n"
         "  5 vouchers that do not balance\n"
         "  1 GSTIN that is not valid\n"
         "  5 empty names or incomplete vouchers\n"
         "To list them: tallyimport check --transactions " + file + "\n";
}

// Standard error when it is not a terminal: progress lines only, the first
// and the last always, those between as the pace let them through, in order.
void ExpectFixtureProgress(const std::string& err) {
  const std::vector<std::string> all = {
      "Processing Sales 1 of 4",   "Processing Sales 2 of 4",    "Processing Sales 3 of 4",
      "Processing Sales 4 of 4",   "Processing Purchase 1 of 1", "Processing Receipt 1 of 2",
      "Processing Receipt 2 of 2", "Processing Payment 1 of 1"};
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; at < err.size(); at = end + 1) {
    end = err.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "an unfinished line: " << err;
    lines.push_back(err.substr(at, end - at));
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), all.front()) << err;
  EXPECT_EQ(lines.back(), all.back()) << err;
  auto next = all.begin();
  for (const auto& line : lines) {
    next = std::find(next, all.end(), line);
    ASSERT_NE(next, all.end()) << "not a progress line of the run, or out of order: " << line;
    ++next;
  }
}

TEST(DayBookCommand, WritesTheFileAndSaysWhatItHolds) {
  SqliteFixture db({Fixture()});
  TempDir out;
  const auto r = RunProgram(DayBook(db, out));
  EXPECT_EQ(r.status, 3) << r.err;  // written, with problems
  EXPECT_EQ(ReadFile(out / "Transaction.xml"),
            ReadFile(test::TestData("exports/golden/Transaction.xml")));
  EXPECT_EQ(r.out, FixtureSummary(out));
  ExpectFixtureProgress(r.err);
  // The same days with four-digit years: the same file, and the same words
  // (the rows that no kind takes are counted in the same range).
  TempDir four;
  auto args = DayBook(db, four);
  args[2] = "10/04/2026";
  args[4] = "12/04/2026";
  const auto r4 = RunProgram(args);
  EXPECT_EQ(r4.status, 3);
  EXPECT_EQ(ReadFile(four / "Transaction.xml"), ReadFile(out / "Transaction.xml"));
  EXPECT_EQ(r4.out, FixtureSummary(four));
  ExpectFixtureProgress(r4.err);
}

// With Master.xml in the folder, the two files are checked together, as the
// window and the check command check them: one verdict on the same files.
TEST(DayBookCommand, MasterXmlBesideItIsCheckedWithIt) {
  SqliteFixture db({Fixture()});
  TempDir out;
  test::WriteFile(out / "Master.xml", ReadFile(test::TestData("exports/golden/Master.xml")));
  const auto r = RunProgram(DayBook(db, out));
  EXPECT_EQ(r.status, 3) << r.err;
  std::string summary = FixtureSummary(out);
  summary.erase(summary.find("Check of "));
  EXPECT_EQ(r.out, summary +
                       "Check of Master.xml and Transaction.xml: 34 problems:\n"
                       "  5 vouchers that do not balance\n"
                       "  16 names no master creates and Tally does not predefine\n"
                       "  5 sets of masters whose names Tally takes as one\n"
                       "  3 GSTINs that are not valid\n"
                       "  5 empty names or incomplete vouchers\n"
                       "To list them: tallyimport check --master " + (out / "Master.xml").string() +
                       " --transactions " + (out / "Transaction.xml").string() + "\n");
  const auto checked = RunProgram({"check"}, out.path());
  EXPECT_EQ(checked.status, 1);
  EXPECT_TRUE(checked.out.ends_with("\n34 problems: Tally would reject part of the import.\n")) << checked.out;
}

// A range without a voucher (a year mistyped) is said plainly; the file is
// the envelope, as the window writes it.
TEST(DayBookCommand, ARangeWithoutAVoucherIsSaid) {
  SqliteFixture db({Fixture()});
  TempDir out;
  auto args = DayBook(db, out, {"--only", "sales,journal"});
  args[2] = "1/4/27";
  args[4] = "2027-04-30";
  const auto r = RunProgram(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Wrote " + (out / "Transaction.xml").string() +
                       "\n"
                       "  Sales           0\n"
                       "  Journal         0\n"
                       "No vouchers between 01/04/27 and 30/04/2027 (sales 0, journal 0).\n"
                       "No problems.\n"
                       "Check of Transaction.xml: no problems.\n");
  EXPECT_EQ(ReadFile(out / "Transaction.xml"), ReadFile(test::TestData("exports/golden/Transaction-empty.xml")));
}

TEST(DayBookCommand, TheKindsAreWrittenInTheirOwnOrder) {
  SqliteFixture db({Fixture()});
  TempDir out;
  const auto r = RunProgram(DayBook(db, out, {"--only", "journal,receipt,sales"}));
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.out.find("\n  Sales           4\n  Receipt         2\n  Journal         0\n"),
            std::string::npos)
      << r.out;
  const std::string file = ReadFile(out / "Transaction.xml");
  const auto sales = file.find("VCHTYPE=\"Sales\""), receipt = file.find("VCHTYPE=\"Receipt\"");
  EXPECT_LT(sales, receipt);
  EXPECT_EQ(file.find("VCHTYPE=\"Purchase\""), std::string::npos);
  EXPECT_EQ(file.find("VCHTYPE=\"Payment\""), std::string::npos);
}

TEST(DayBookCommand, ExitStatuses) {
  SqliteFixture db({Fixture()});
  TempDir out;
  test::WriteFile(out / "Transaction.xml", "older file");
  test::WriteFile(out / "plain-file", "");
  const std::string connect = db.connect_text(), dir = out.path().string();
  const auto with = [&](std::string from, std::string to) {
    return std::vector<std::string>{"daybook", "--from", from, "--to", to, "--connect", connect,
                                    "--out", dir};
  };
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      // The window's warnings, with the reason on a second line.
      {with("  /  /  ", "12/04/26"), 2,
       "tallyimport daybook: Invalid Date: Please enter a valid date from.\n"
       "Type the date as dd/mm/yy or dd/mm/yyyy, e.g. 01/04/26.\n"},
      {with("10/04/26", "31/04/26"), 2,
       "tallyimport daybook: Invalid Date: Please enter a valid date to.\n31/04/26: April 2026 has 30 days.\n"},
      {with("12/04/26", "10/04/2026"), 2,
       "tallyimport daybook: Invalid Date Range: Please enter a valid date range.\n"
       "Date To is before Date From.\n"},
      {with("10/04/26", "29/02/2027"), 2, "29/02/2027: February 2027 has 28 days.\n"},
      {with("10-04-26", "12/04/26"), 2, "Please enter a valid date from."},
      {with("31/4/26", "12/04/26"), 2,
       "tallyimport daybook: Invalid Date: Please enter a valid date from.\n31/04/26: April 2026 has 30 days.\n"},
      {{"daybook", "--to", "12/04/26"}, 2,
       "tallyimport daybook: the range needs --from DD/MM/YY, its first day\n"
       "Try `tallyimport daybook --help`.\n"},
      {{"daybook", "--from", "10/04/26"}, 2,
       "tallyimport daybook: the range needs --to DD/MM/YY, its last day\n"
       "Try `tallyimport daybook --help`.\n"},
      {{"daybook", "--from", "10/04/26", "--to", "12/04/26", "--only", "sales,contra"}, 2,
       "--only takes a comma list of sales, purchase, receipt, payment and journal, not "
       "\"sales,contra\""},
      {{"daybook", "--from", "10/04/26", "--to", "12/04/26", "--only", ""}, 2, "--only takes"},
      {{"daybook", "extra"}, 2, "daybook takes no argument: extra"},
      // Dates are refused before the database is opened.
      {{"daybook", "--from", "1/4/6", "--to", "12/04/26", "--connect", "DSN=NoSuchDataSource"}, 2,
       "Please enter a valid date from."},
      {{"daybook", "--from", "10/04/26", "--to", "12/04/26", "--connect", "DSN=NoSuchDataSource"}, 1,
       "cannot open the database (DSN=NoSuchDataSource): [IM002]"},
  };
  for (const auto& c : cases) {
    const auto r = RunProgram(c.args);
    EXPECT_EQ(r.status, c.status) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(out / "Transaction.xml"), "older file");
  }
  // A folder that cannot hold the file fails the run, and names the file.
  auto args = with("10/04/26", "12/04/26");
  args.back() = (out / "plain-file").string();
  const auto r = RunProgram(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Did not write " + (out / "plain-file" / "Transaction.xml").string() +
                       ": Cannot write " + (out / "plain-file" / "Transaction.xml").string() +
                       ": " + test::NotAFolderWords()),
            std::string::npos)
      << r.out;
}

TEST(DayBookCommand, HelpListsTheOptions) {
  const auto top = RunProgram({"--help"});
  EXPECT_NE(top.out.find("daybook"), std::string::npos);
  const auto r = RunProgram({"daybook", "--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* word : {"--from DD/MM/YY", "--to DD/MM/YY", "--only KINDS", "--connect TEXT",
                           "--out DIR", "--year-window YEAR", "Exit status"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace tally
