/*
 * Loads a TallyStandin with the demo files by running `send`, changes the books on one side, then
 * runs `reconcile` or `send` again and compares exit status and text with what is expected.
 * Master.xml goes before Transaction.xml, and edits come after both, since an edit that looks up a
 * voucher needs it booked already. Books that agree end with status 0, books that differ with 3.
 * Each test makes its own folder and server, so no edit reaches another test. In the ledger lines
 * a debit is negative and a credit positive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>

#include "support/fixtures.h"
#include "tally_link/tally_standin.h"

namespace tally {
namespace {

using test::RunProgram;
using test::StandinCompany;
using test::StandinVoucher;

// The ledgers the demo files name but do not create: a company has them.
const std::vector<std::string> kLedgersOfTheCompany = {
    "IGST", "CGST", "SGST", "Rounded Off", "HDFC Bank Current A/c", "Office Rent", "Electricity Charges",
    "Salaries", "Depreciation", "Furniture & Fixtures"};

// Looks for type and number together, as two types can share a number, and gives the first match.
// The reference points into c.vouchers, so the caller edits the company itself; adding to that
// vector afterwards can leave it dangling. A missing voucher throws, so a case cannot go on with
// books it failed to change.
StandinVoucher& Find(StandinCompany& c, const std::string& type, const std::string& number) {
  const auto it = std::find_if(c.vouchers.begin(), c.vouchers.end(),
                               [&](const StandinVoucher& v) { return v.type == type && v.number == number; });
  if (it == c.vouchers.end()) throw std::runtime_error("no voucher " + type + " " + number);
  return *it;
}

// Gives the first line on that ledger by reference, so that its amount or its name can be changed
// in place, and throws when there is none.
test::StandinLedger& Ledger(StandinVoucher& v, const std::string& name) {
  for (auto& l : v.ledgers)
    if (l.ledger == name) return l;
  throw std::runtime_error("no ledger " + name);
}

// Builds a payment that balances. The amount is passed without a sign, as the minus is put before
// it here: "750.00" gives Office Rent -750.00, a debit, and Cash 750.00, a credit.
StandinVoucher Payment(const std::string& number, const std::string& date, const std::string& amount) {
  StandinVoucher v("Payment", number, date);
  v.ledgers = {{"Office Rent", "-" + amount}, {"Cash", amount}};
  return v;
}

// The text fields are tested by their first character, so an unused one has to be "" and not null;
// only edit may be null.
struct Case {
  const char* name;
  std::function<void(StandinCompany&)> edit;  // of the company in Tally
  const char* sql;                            // run on the database
  const char* company;                        // named with --company; empty: the one sent the files
  int status;
  const char* report = "";  // --report's file, compared with reconcile-NAME and its extension
};

// The demo database, and a company in the stand-in sent its files: the two
// books agree until a case changes one of them. Each case's whole output is
// tests/tally_link/golden/reconcile-NAME.txt.
TEST(Reconcile, TheTwoBooksVoucherByVoucher) {
  const Case cases[] = {
      {"agree", nullptr, "", "", 0},
      {"edited-amount",
       [](StandinCompany& c) {
         // Both lines move from 18,000.00 to 18,500.00, so the voucher still balances and only its
         // amounts differ from the database.
         auto& v = Find(c, "Payment", "P-001");
         Ledger(v, "Office Rent").amount = "-18500.00";
         Ledger(v, "HDFC Bank Current A/c").amount = "18500.00";
       },
       "", "", 3, "report.csv"},
      {"added-line", [](StandinCompany& c) { Find(c, "Sales", "INV/002").ledgers.push_back({"Packing Charges", "25.00"}); },
       "", "", 3},
      {"changed-party",
       [](StandinCompany& c) {
         // The assignment runs from the right: the ledger line is found under its old name and
         // renamed, then the party takes the new name too.
         auto& v = Find(c, "Sales", "INV/003");
         v.party = Ledger(v, "Shree Ganesh Hardware").ledger = "Shree Ganesh Traders";
       },
       "", "", 3},
      {"moved-date", [](StandinCompany& c) { Find(c, "Journal", "J-001").date = "20260429"; }, "", "", 3},
      {"deleted-bill", nullptr, "delete from billingdetail where billid = 10; delete from billsundry where billid = 10; "
                                "delete from billingmaster where billid = 10;",
       "", 3},
      {"hand-entered",
       [](StandinCompany& c) {
         // The range asked for runs to 31/05/26, so both of these vouchers fall in it, in
         // different months of the totals.
         c.vouchers.push_back(Payment("P-900", "20260415", "750.00"));
         c.vouchers.push_back(Payment("P-901", "20260502", "1000.00"));  // of the next month
         // The brackets, ampersand and quotes have a meaning in XML and HTML, and this is the case
         // whose report is an HTML page.
         Find(c, "Sales", "INV/001").narration = "Edited <in> Tally & \"quoted\"";
       },
       "", "", 3, "report.html"},
      // A receipt of the payment's number and day is a voucher of its own,
      // though Tally gives it first.
      {"types-share-a-number",
       [](StandinCompany& c) {
         // The demo file's Payment P-001 is also of 06-04-2026, so only the type tells the two
         // apart; a search by number and date alone would meet this one first.
         StandinVoucher v = Payment("P-001", "20260406", "100.00");
         v.type = "Receipt";
         c.vouchers.insert(c.vouchers.begin(), v);
       },
       "", "", 3},
      {"a-paisa", [](StandinCompany& c) { Ledger(Find(c, "Sales", "INV/004"), "CGST").amount = "3.71"; }, "", "", 3},
      // Tally takes names without regard to case: the books agree.
      {"name-in-another-case",
       [](StandinCompany& c) {
         auto& v = Find(c, "Sales", "INV/005");
         v.party = Ledger(v, "Sai Krupa Enterprises").ledger = "SAI KRUPA ENTERPRISES";
       },
       "", "", 0},
      {"empty-company", nullptr, "", "Empty Books", 3},
      {"another-period", nullptr, "", "Books of 2025", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Folder, database and server are made anew for each case, so an edit or a deletion does not
    // carry over into the next.
    const test::TempDir dir;
    test::WriteDemoFiles(dir.path());
    const test::SqliteFixture db({test::ReadFile(std::filesystem::path(TALLY_SOURCE_DIR) / "demo/demo.sql")});
    // This company has a payment P-001 too, but of April 2025, outside the range asked for below.
    StandinCompany old{"Books of 2025", {{"LEDGER", kLedgersOfTheCompany}}, {Payment("P-001", "20250406", "18000.00")}};
    // With three companies open, both commands below have to name the one they mean with
    // --company.
    test::TallyStandin tally({StandinCompany{"Demo Traders", {{"LEDGER", kLedgersOfTheCompany}}, {}},
                              StandinCompany{"Empty Books", {}, {}}, old});
    for (const char* file : {"Master.xml", "Transaction.xml"}) {
      const auto r = RunProgram({"send", (dir / file).string(), "--url", tally.url(), "--company", "Demo Traders"});
      ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    // A case with nullptr holds an empty std::function, and calling that would throw.
    if (c.edit) tally.EditCompany("Demo Traders", c.edit);
    if (*c.sql != '\0') db.Exec(c.sql);
    const std::string company = *c.company == '\0' ? "Demo Traders" : c.company;
    std::vector<std::string> args = {"reconcile", "--from", "01/04/26", "--to", "31/05/26", "--connect",
                                     db.connect_text(), "--url", tally.url(), "--company", company};
    // The report is named without a folder and read back from dir below, which is why the run is
    // given dir.path().
    if (*c.report != '\0') args.insert(args.end(), {"--report", c.report});
    const auto r = RunProgram(args, dir.path());
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    const std::string golden = std::string("tally_link/golden/reconcile-") + c.name;
    test::ExpectSameAsGolden(r.out, golden + ".txt");
    if (*c.report != '\0') {
      const std::string page = test::ReadFile(dir / c.report);
      // The extension comes from the report's name: edited-amount with report.csv is compared with
      // reconcile-edited-amount.csv.
      test::ExpectSameAsGolden(page, golden + std::filesystem::path(c.report).extension().string());
      // A page that works where the report is opened: nothing run, nothing fetched.
      EXPECT_EQ(page.find("<script"), std::string::npos);
      EXPECT_EQ(page.find("http"), std::string::npos);
    }
  }
}

// A written file in place of the database; what ends the command before
// anything is compared.
TEST(Reconcile, AFileInPlaceOfTheDatabaseAndWhatStopsIt) {
  const test::TempDir dir;
  test::WriteDemoFiles(dir.path());
  test::TallyStandin tally({StandinCompany{"Demo Traders", {{"LEDGER", kLedgersOfTheCompany}}, {}}});
  for (const char* file : {"Master.xml", "Transaction.xml"})
    ASSERT_EQ(RunProgram({"send", (dir / file).string(), "--url", tally.url()}).status, 0);
  const std::string file = (dir / "Transaction.xml").string();
  // Booked after both sends, so the file that takes the database's place does not have it.
  tally.EditCompany("Demo Traders", [](StandinCompany& c) { c.vouchers.push_back(Payment("P-900", "20260415", "750.00")); });
  // The range leaves out P-001 of 06-04-2026 and takes in P-002, P-003 and, on its first day,
  // P-900. Differences are database less Tally: 45,240.50 - 45,990.50 = -750.00. Ledgers follow
  // the same rule with debits negative: Cash is 3,240.50 - 3,990.50 = -750.00, Office Rent 0.00 -
  // (-750.00) = +750.00.
  const std::string payments_differ =
      "Company: Demo Traders (the only company open in Tally)\n"
      "Database: 2 vouchers, Rs 45,240.50; Tally: 3 vouchers, Rs 45,990.50.\n\n"
      "In Tally, not in the database (1):\n"
      "  Payment P-900 of 15-04-2026, Rs 750.00\n\n"
      "Totals by month and voucher type (vouchers, debits):\n"
      "  Month    Type    Database           Tally           Difference\n"
      "  Apr 2026 Payment        2 45,240.50     3 45,990.50    -750.00\n\n"
      "Ledgers whose totals differ:\n"
      "  Ledger      Database Dr Database Cr Tally Dr Tally Cr Difference\n"
      "  Cash               0.00    3,240.50     0.00 3,990.50    -750.00\n"
      "  Office Rent        0.00        0.00   750.00     0.00    +750.00\n"
      "  (3 of 5 ledgers agree)\n\n"
      "The books differ: 1 voucher, 15/04/26 to 30/04/26, company Demo Traders.\n";
  // The first case leaves payments out, and P-900 with them, so the books agree on 21 - 3 = 18
  // vouchers. Status 2 is for arguments that cannot be used, such as a missing --to or 31 April,
  // and 1 for a server that cannot be reached.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      // The range is the file's days.
      {{"--transactions", file, "--only", "sales,purchase,receipt,journal"},
       0,
       "Company: Demo Traders (the only company open in Tally)\n"
       "The books agree: 18 vouchers, Rs 47,955.27, 01/04/26 to 30/04/26, company Demo Traders.\n",
       ""},
      {{"--transactions", file, "--from", "15/04/26", "--to", "30/04/26", "--only", "payment"},
       3,
       payments_differ,
       ""},
      // The dates in the other forms the day-book run takes: the same range.
      {{"--transactions", file, "--from", "15/4/26", "--to", "2026-04-30", "--only", "payment"},
       3,
       payments_differ,
       ""},
      {{"--from", "01/04/26"}, 2, "", "tallyimport reconcile: reconcile needs --to DD/MM/YY\nTry `tallyimport reconcile --help`.\n"},
      {{"--from", "31/04/26", "--to", "30/04/26", "--transactions", file},
       2,
       "",
       "tallyimport reconcile: Invalid Date: Please enter a valid date from.\n31/04/26: April 2026 has 30 days.\n"},
      {{"--transactions", file, "--url", "http://127.0.0.1:1"},
       1,
       "",
       "tallyimport reconcile: The Tally server at http://127.0.0.1:1 cannot be reached. Is Tally "
       "running with its HTTP port 1 on?\n(Couldn't connect to server (Failed to connect to 127.0.0.1 "
       "port 1 after {ms} ms: Couldn't connect to server))\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"reconcile", "--url", tally.url()};
    // The case's arguments come after the common ones, so the last case gives --url twice, and its
    // message shows that the later one counts.
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args.back());
    const auto r = RunProgram(args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.out, c.out);
    // curl's words say how long the connecting took: {ms}
    EXPECT_EQ(std::regex_replace(r.err, std::regex("after [0-9]+ ms"), "after {ms} ms"), c.err);
  }
}

// send leaves out a voucher that the company has with other fields, and
// names it with them: sending it would book it twice, and it is not the same.
TEST(Reconcile, SendNamesTheVouchersThatTallyHasButNotAsTheFileHasThem) {
  const test::TempDir dir;
  test::WriteDemoFiles(dir.path());
  test::TallyStandin tally({StandinCompany{"Demo Traders", {{"LEDGER", kLedgersOfTheCompany}}, {}}});
  for (const char* file : {"Master.xml", "Transaction.xml"})
    ASSERT_EQ(RunProgram({"send", (dir / file).string(), "--url", tally.url()}).status, 0);
  tally.EditCompany("Demo Traders", [](StandinCompany& c) {
    // Only the party field changes and the ledger line keeps its name, so the output lists a party
    // difference and no ledger one.
    Find(c, "Sales", "INV/004").party = "Walk-in";
    auto& p = Find(c, "Payment", "P-001");
    Ledger(p, "Office Rent").amount = "-18500.00";
    Ledger(p, "HDFC Bank Current A/c").amount = "18500.00";
  });
  // The sends above are already counted, so the check at the end compares with this number and not
  // with zero.
  const std::size_t imports = tally.Imports();
  const auto r = RunProgram({"send", "Transaction.xml", "--url", tally.url(), "--batch", "10"}, dir.path());
  // Vouchers left out because they differ are reported but do not make the run fail.
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The 21 messages make batches of 10, 10 and 1. INV/004 is in the first and P-001 in the second,
  // which gives 9 + 9 + 1 = 19 already there and 2 different. A batch with nothing left to send
  // still counts as gone through, hence 3 of 3.
  EXPECT_EQ(r.out,
            "Company: Demo Traders (the only company open in Tally)\n"
            "Sending Transaction.xml to " + tally.url() + ": 21 messages in 3 batches.\n"
            "Batch 1 of 3 (messages 1 to 10, lines 14 to 806): not sent, 9 already in Tally, 1 in Tally but different\n"
            "Batch 2 of 3 (messages 11 to 20, lines 807 to 1283): not sent, 9 already in Tally, 1 in Tally but different\n"
            "Batch 3 of 3 (messages 21 to 21, lines 1284 to 1302): not sent, all 1 already in Tally\n"
            "\n"
            "\"Demo Traders\" had before: 21 vouchers from 01-04-2026 to 30-04-2026.\n"
            "\n"
            "Already in Tally, not sent: 19\n"
            "  Sales INV/001 of 01-04-2026 (Transaction.xml line 15)\n"
            "  Sales INV/002 of 03-04-2026 (Transaction.xml line 94)\n"
            "  Sales INV/003 of 05-04-2026 (Transaction.xml line 174)\n"
            "  Sales INV/005 of 09-04-2026 (Transaction.xml line 329)\n"
            "  Sales INV/006 of 11-04-2026 (Transaction.xml line 398)\n"
            "  Sales INV/007 of 13-04-2026 (Transaction.xml line 461)\n"
            "  Sales INV/008 of 15-04-2026 (Transaction.xml line 548)\n"
            "  Sales INV/009 of 17-04-2026 (Transaction.xml line 635)\n"
            "  Sales INV/010 of 19-04-2026 (Transaction.xml line 722)\n"
            "  Purchase PB/001 of 03-04-2026 (Transaction.xml line 808)\n"
            "  Purchase PB/002 of 05-04-2026 (Transaction.xml line 874)\n"
            "  Purchase PB/003 of 07-04-2026 (Transaction.xml line 960)\n"
            "  Purchase PB/004 of 09-04-2026 (Transaction.xml line 1021)\n"
            "  Purchase PB/005 of 11-04-2026 (Transaction.xml line 1100)\n"
            "  Receipt R-001 of 04-04-2026 (Transaction.xml line 1190)\n"
            "  Receipt R-002 of 12-04-2026 (Transaction.xml line 1209)\n"
            "  Payment P-002 of 20-04-2026 (Transaction.xml line 1247)\n"
            "  Payment P-003 of 28-04-2026 (Transaction.xml line 1266)\n"
            "  Journal J-001 of 30-04-2026 (Transaction.xml line 1285)\n"
            "(`--again` sends them anyway, and Tally books these vouchers twice.)\n"
            "\n"
            "In Tally, but different: not sent (see `tallyimport reconcile`): 2\n"
            "  Sales INV/004 of 07-04-2026 (Transaction.xml line 256)\n"
            "    party: file \"Walk-in Customer\", Tally \"Walk-in\"\n"
            "  Payment P-001 of 06-04-2026 (Transaction.xml line 1228)\n"
            "    ledger \"HDFC Bank Current A/c\": file 18,000.00 Cr, Tally 18,500.00 Cr\n"
            "    ledger \"Office Rent\": file 18,000.00 Dr, Tally 18,500.00 Dr\n"
            "\n"
            "Sent 0 of 21 messages in 3 of 3 batches to " + tally.url() + ":\n"
            "  created          0\n"
            "  altered          0\n"
            "  rejected         0\n"
            "  set aside        0\n"
            "  already there   19\n"
            "  different        2\n"
            "Nothing was rejected.\n");
  EXPECT_EQ(tally.Imports(), imports);
}

}  // namespace
}  // namespace tally
