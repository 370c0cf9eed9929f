#include <gtest/gtest.h>

#include "tally_send/company_read.h"
#include "support/fixtures.h"
#include "tally_link/tally_standin.h"

namespace tally {
namespace {

using test::RunProgram;

// A company as a real one is before the import: the bank and the tax
// ledgers made by hand, one party of the master file, one April bill.
test::StandinCompany DemoCompany() {
  return {"Demo & Co",
          {{"LEDGER", {"IGST", "cgst", "S.G.S.T", "Rounded Off", "HDFC Bank Current A/c", "Annapurna Builders"}},
           {"GROUP", {"Sundry Debtors"}},
           {"UNIT", {"Not Applicable"}},
           {"VOUCHERTYPE", {"Sales", "Receipt"}}},
          {{"Sales", "INV/001", "20260401"}, {"Sales", "INV/001", "20250401"}, {"Receipt", "INV/002", "20260403"}}};
}

// What check --tally says of the demo files and DemoCompany, after the
// line that names the company.
const std::string kDemoChecked =
    "Checked Master.xml (44 masters, 0 vouchers) and Transaction.xml (0 masters, 21 vouchers).\n"
    "Compared with \"Demo & Co\" in Tally: 1 group, 8 ledgers, 1 unit, 0 stock groups, 0 stock items, 2 voucher types; 2 vouchers from 01-04-2026 to 30-04-2026.\n"
    "\n"
    "Names no master creates and Tally does not predefine: 5\n"
    "  ledger \"Office Rent\": named by Payment P-001 of 06-04-2026 at Transaction.xml line 1235; no master creates it, and \"Demo & Co\" in Tally has no ledger of that name\n"
    "  ledger \"Electricity Charges\": named by Payment P-002 of 20-04-2026 at Transaction.xml line 1254; no master creates it, and \"Demo & Co\" in Tally has no ledger of that name\n"
    "  ledger \"Salaries\": named by Payment P-003 of 28-04-2026 at Transaction.xml line 1273; no master creates it, and \"Demo & Co\" in Tally has no ledger of that name\n"
    "  ledger \"Depreciation\": named by Journal J-001 of 30-04-2026 at Transaction.xml line 1292; no master creates it, and \"Demo & Co\" in Tally has no ledger of that name\n"
    "  ledger \"Furniture & Fixtures\": named by Journal J-001 of 30-04-2026 at Transaction.xml line 1297; no master creates it, and \"Demo & Co\" in Tally has no ledger of that name\n"
    "  (\"Demo & Co\" in Tally has none of these: create them in that company\n"
    "  before the import, or Tally refuses what names them.)\n"
    "\n"
    "Vouchers already in Tally: 1\n"
    "  Sales INV/001 of 01-04-2026 (Transaction.xml line 15): already in Tally (\"Demo & Co\", same type, number and date): sending it again books it twice\n"
    "\n"
    "Masters already in the company: 2\n"
    "  group \"Sundry Debtors\" (Master.xml line 25): already in the company \"Demo & Co\" (as Tally compares names)\n"
    "  ledger \"Annapurna Builders\" (Master.xml line 90): already in the company \"Demo & Co\" (as Tally compares names)\n"
    "\n"
    "Summary:\n"
    "  Vouchers that do not balance                               0\n"
    "  Names no master creates and Tally does not predefine       5\n"
    "  Masters whose names Tally takes as one                     0\n"
    "  GSTINs that are not valid                                  0\n"
    "  Empty names and incomplete vouchers                        0\n"
    "  Vouchers already in Tally                                  1\n"
    "  Masters already in the company                             2\n"
    "6 problems: Tally would reject part of the import, or book part of it twice.\n";

TEST(CheckWithTally, OnlyTheTrulyMissingNamesRemainAndWhatTheCompanyHasIsTold) {
  test::TempDir dir;
  test::WriteDemoFiles(dir.path());
  test::TallyStandin tally({DemoCompany()});
  const auto r = RunProgram({"check", "--tally", tally.url()}, dir.path());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  // Of the names the vouchers need, those the company has are not said
  // (IGST, CGST, SGST, Rounded Off, the bank), nor any "of its own".
  EXPECT_EQ(r.out, "Company: Demo & Co (the only company open in Tally)\n" + kDemoChecked);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(tally.Imports(), 0u);  // only read
  // The vouchers asked for are those of the files' days.
  bool asked = false;
  for (const auto& body : tally.Bodies())
    if (body.find("<TYPE>Voucher</TYPE>") != std::string::npos) {
      asked = true;
      EXPECT_NE(body.find("<SVCURRENTCOMPANY>Demo &amp; Co</SVCURRENTCOMPANY>\r\n<SVFROMDATE>20260401</SVFROMDATE>\r\n"
                          "<SVTODATE>20260430</SVTODATE>"),
                std::string::npos) << body;
    }
  EXPECT_TRUE(asked);
}

TEST(CheckWithTally, TheCompanyMustBeKnown) {
  test::TempDir dir;
  test::WriteDemoFiles(dir.path());
  const struct {
    std::vector<test::StandinCompany> open;
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{}, {}, 1, "tallyimport check: Tally has no company open: open the company in Tally, then try again\n"},
      {{{"Acme", {}, {}}, {"Demo & Co", {}, {}}}, {}, 2,
       "tallyimport check: Tally has 2 companies open; name the one to use with --company:\n  Acme\n  Demo & Co\n"},
      {{{"Acme", {}, {}}}, {"--company", "Demo & Co"}, 2,
       "tallyimport check: Tally has no company \"Demo & Co\" open; the companies open are:\n  Acme\n"},
  };
  for (const auto& c : cases) {
    test::TallyStandin tally(c.open);
    std::vector<std::string> args = {"check", "--tally", tally.url()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunProgram(args, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // Of two companies, the one named.
  test::TallyStandin tally({{"Acme", {}, {}}, DemoCompany()});
  const auto r = RunProgram({"check", "--tally", tally.url(), "--company", "Demo & Co"}, dir.path());
  EXPECT_EQ(r.out, "Company: Demo & Co\n" + kDemoChecked);
  EXPECT_EQ(r.err, "");
}

TEST(CompanyVouchers, ReadAMonthAtATime) {
  test::TallyStandin tally({{"Acme", {},
                             {{"Sales", "1", "20240314"}, {"Sales", "2", "20240315"}, {"Sales", "3", "20240229"},
                              {"Sales", "4", "20240301"}, {"Sales", "4", "20240301"}, {"Receipt", "5", "20240510"},
                              {"Receipt", "6", "20240511"}, {"Journal", "", "20240401"}}}});
  TallyLink link(tally.url(), std::chrono::seconds(10));
  const auto keys = sending::ReadCompanyVouchers(link, "Acme", {"20240229", "20240510"});
  const std::map<check::VoucherKey, std::size_t> expected = {
      {{"sales", "1", "20240314"}, 1}, {{"sales", "2", "20240315"}, 1}, {{"sales", "3", "20240229"}, 1},
      {{"sales", "4", "20240301"}, 2},
      {{"receipt", "5", "20240510"}, 1}};  // the journal has no number: Tally numbers it
  EXPECT_EQ(keys, expected);
  std::vector<std::string> spans;
  for (const auto& body : tally.Bodies()) {
    const auto from = body.find("<SVFROMDATE>"), to = body.find("<SVTODATE>");
    spans.push_back(body.substr(from + 12, 8) + "-" + body.substr(to + 10, 8));
  }
  EXPECT_EQ(spans, (std::vector<std::string>{"20240229-20240229", "20240301-20240331", "20240401-20240430",
                                             "20240501-20240510"}));
}

}  // namespace
}  // namespace tally
