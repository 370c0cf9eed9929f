// The check on what the runs write: the demo database's files check clean,
// and the expected files of the runs hold exactly the problems their
// fixtures put there on purpose.
#include <gtest/gtest.h>

#include "import_check/check.h"
#include "import_check/report.h"
#include "support/fixtures.h"

namespace tally::check {

using import_file::ImportFile;
using import_file::ReadImportFile;

namespace {

using test::ReadFile;
using test::RunProgram;
using test::SqliteFixture;
using test::TempDir;
using test::TestData;

using Found = std::vector<std::pair<ProblemKind, std::string>>;

Found Problems(const CheckReport& r) {
  Found found;
  for (const auto& p : r.problems) found.emplace_back(p.kind, p.subject);
  return found;
}

std::string DemoSql() { return ReadFile(std::filesystem::path(TALLY_SOURCE_DIR) / "demo/demo.sql"); }

TEST(CheckOfTheRuns, TheDemoFilesCheckCleanButForTheLedgersTheMasterRunDoesNotWrite) {
  SqliteFixture db({DemoSql()});
  TempDir out;
  const auto masters = RunProgram({"masters", "--connect", db.connect_text(), "--out", out.path().string()});
  ASSERT_EQ(masters.status, 0) << masters.err;
  EXPECT_EQ(masters.out, "Wrote " + (out / "Master.xml").string() +
                            "\n"
                            "  account groups         7\n"
                            "  ledgers               15\n"
                            "  units                  6\n"
                            "  stock groups           4\n"
                            "  stock items           12\n"
                            "No problems.\n"
                            "Check of Master.xml: no problems.\n");
  const auto daybook = RunProgram({"daybook", "--connect", db.connect_text(), "--out", out.path().string(),
                                   "--from", "01/04/26", "--to", "30/04/26"});
  // Checked with Master.xml beside it: the run says what `check` says.
  ASSERT_EQ(daybook.status, 3) << daybook.err;
  EXPECT_EQ(daybook.out, "Wrote " + (out / "Transaction.xml").string() +
                            "\n"
                            "  Sales           10\n"
                            "  Purchase         5\n"
                            "  Receipt          2\n"
                            "  Payment          3\n"
                            "  Journal          1\n"
                            "No problems.\n"
                            "Check of Master.xml and Transaction.xml: 10 problems:\n"
                            "  10 names no master creates and Tally does not predefine\n"
                            "To list them: tallyimport check --master " + (out / "Master.xml").string() +
                            " --transactions " + (out / "Transaction.xml").string() + "\n");

  const ImportFile m = ReadImportFile(out / "Master.xml");
  const ImportFile t = ReadImportFile(out / "Transaction.xml");
  EXPECT_EQ(t.vouchers.size(), 21u);
  // The master run writes ledgers for the customers and Discount, Sales and
  // Purchase; the tax and round-off sundries and the accounts of the
  // accounting vouchers are left for the user to create in Tally.
  const Found expected = {
      {ProblemKind::kUnknownName, "ledger \"IGST\""},
      {ProblemKind::kUnknownName, "ledger \"Rounded Off\""},
      {ProblemKind::kUnknownName, "ledger \"CGST\""},
      {ProblemKind::kUnknownName, "ledger \"SGST\""},
      {ProblemKind::kUnknownName, "ledger \"HDFC Bank Current A/c\""},
      {ProblemKind::kUnknownName, "ledger \"Office Rent\""},
      {ProblemKind::kUnknownName, "ledger \"Electricity Charges\""},
      {ProblemKind::kUnknownName, "ledger \"Salaries\""},
      {ProblemKind::kUnknownName, "ledger \"Depreciation\""},
      {ProblemKind::kUnknownName, "ledger \"Furniture & Fixtures\""},
  };
  EXPECT_EQ(Problems(CheckImportFiles({&m, &t})), expected);
}

TEST(CheckOfTheRuns, TheExpectedMasterFileHoldsItsFixturesProblems) {
  const ImportFile m = ReadImportFile(TestData("exports/golden/Master.xml"));
  const Found expected = {
      // a sub-group under a customer type that is in no section
      {ProblemKind::kUnknownName, "group \"Code zero\""},
      // written once as a top-level group and once in the positive section
      {ProblemKind::kSameName, "groups \"Positive top\", \"Positive top\""},
      // a trailing blank is no difference to Tally
      {ProblemKind::kSameName, "groups \"Sales Account\", \"Sales Account \", \"Sales Account \""},
      // a customer named Discount and the fixed ledger
      {ProblemKind::kSameName, "ledgers \"Discount\", \"Discount\""},
      // a unit Nos and a unit without a name written as Nos
      {ProblemKind::kSameName, "units \"Nos\", \"Nos\""},
      // "(None)" and "-" both become NA
      {ProblemKind::kSameName, "units \"NA\", \"NA\""},
      {ProblemKind::kGstin, "ledger \"Beta \xE2\x82\xB9 Stores\" (Master.xml line 166)"},
      {ProblemKind::kGstin, "ledger \"Zeta & Sons \"Ltd\"\" (Master.xml line 244)"},
  };
  EXPECT_EQ(Problems(CheckImportFiles({&m})), expected);
  EXPECT_TRUE(CheckImportFiles({&m}).problems[0].detail.find("the parent of 2 masters") == 0);

  const ImportFile empty = ReadImportFile(TestData("exports/golden/Master-empty.xml"));
  const ImportFile empty_t = ReadImportFile(TestData("exports/golden/Transaction-empty.xml"));
  EXPECT_TRUE(CheckImportFiles({&empty, &empty_t}).Clean());
}

TEST(CheckOfTheRuns, TheExpectedTransactionFileHoldsItsFixturesProblems) {
  const ImportFile t = ReadImportFile(TestData("exports/golden/Transaction.xml"));
  // What the day-book run's own check finds in it: the fixture's bills do
  // not add up, its first party's GSTIN has a wrong check character, two
  // bills have no party and some lines have no name.
  const Found expected = {
      {ProblemKind::kUnbalanced, "Sales S/001 & <A> of 10-04-2026 (Transaction.xml line 15)"},
      {ProblemKind::kUnbalanced, "Sales (no number) (no date) (Transaction.xml line 199)"},
      {ProblemKind::kUnbalanced, "Sales 303 of 12-04-2026 (Transaction.xml line 220)"},
      {ProblemKind::kUnbalanced, "Purchase P/001 of 11-04-2026 (Transaction.xml line 262)"},
      {ProblemKind::kUnbalanced, "Receipt R/2 & <B> of 12-04-2026 (Transaction.xml line 355)"},
      {ProblemKind::kGstin, "Sales S/001 & <A> of 10-04-2026 (Transaction.xml line 15)"},
      {ProblemKind::kIncomplete, "Sales S/001 & <A> of 10-04-2026 (Transaction.xml line 15)"},
      {ProblemKind::kIncomplete, "Sales (no number) (no date) (Transaction.xml line 199)"},
      {ProblemKind::kIncomplete, "Sales (no number) (no date) (Transaction.xml line 216)"},
      {ProblemKind::kIncomplete, "Purchase P/001 of 11-04-2026 (Transaction.xml line 262)"},
      {ProblemKind::kIncomplete, "Receipt R/2 & <B> of 12-04-2026 (Transaction.xml line 355)"},
  };
  const CheckReport own = CheckImportFiles({&t}, Rules::OwnFile());
  EXPECT_EQ(Problems(own), expected);
  // The purchase: party 590 credit, the tax 27 debit, the discount 12 and the
  // round-off 0.25 credit, the lines 300 and 25 debit.
  EXPECT_EQ(own.problems[3].detail, "debits 352.00, credits 602.25: credits exceed debits by 250.25");
  EXPECT_EQ(own.problems[4].detail,
            "debits 255.00, credits 60.00: debits exceed credits by 195.00; 1 entry has no amount");
}

// The runs say what the check of their file found, checked while it was
// written: the lines the check of the file read from the disk gives, after
// the run's own problems, and the exit status 3.
TEST(CheckOfTheRuns, TheRunsSayWhatTheCheckOfTheirFileFound) {
  const struct {
    std::string fixture;
    std::vector<std::string> args;
    std::string file;
    FileKind kind;
    std::string says;  // and the file's path
  } cases[] = {
      {"exports/masters/fixture.sql", {"masters"}, "Master.xml", FileKind::kMasters,
       "Check of Master.xml: 7 problems:\n"
       "  5 sets of masters whose names Tally takes as one\n"
       "  2 GSTINs that are not valid\n"
       "To list them: tallyimport check --master "},
      {"exports/daybook/fixture.sql", {"daybook", "--from", "10/04/26", "--to", "12/04/26"}, "Transaction.xml",
       FileKind::kTransactions,
       "Check of Transaction.xml: 11 problems:\n"
       "  5 vouchers that do not balance\n"
       "  1 GSTIN that is not valid\n"
       "  5 empty names or incomplete vouchers\n"
       "To list them: tallyimport check --transactions "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    SqliteFixture db({ReadFile(TestData(c.fixture))});
    TempDir out;
    auto args = c.args;
    args.insert(args.end(), {"--connect", db.connect_text(), "--out", out.path().string()});
    const auto r = RunProgram(args);
    EXPECT_EQ(r.status, 3) << r.err;
    const auto file = out / c.file;
    EXPECT_EQ(ReadFile(file), ReadFile(TestData("exports/golden/" + c.file)));
    Check read(Rules::OwnFile());
    read.Scan(file);
    std::string lines;
    for (const auto& l : SummariseCheck(file, read.Finish(), c.kind).lines) lines += l + "\n";
    EXPECT_EQ(lines, c.says + file.string() + "\n");
    ASSERT_GT(r.out.size(), lines.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - lines.size()), lines) << r.out;
    EXPECT_NE(r.out.find(" problems:\n  - "), std::string::npos) << r.out;  // the run's own, before
  }
}

}  // namespace
}  // namespace tally::check
