#include <gtest/gtest.h>

#include <algorithm>

#include "support/fixtures.h"
#include "tally_link/tally_standin.h"

namespace tally {
namespace {

using test::RunProgram;

// The ledgers the demo files name but do not create: a company has them.
const std::vector<std::string> kLedgersOfTheCompany = {
    "IGST", "CGST", "SGST", "Rounded Off", "HDFC Bank Current A/c", "Office Rent", "Electricity Charges",
    "Salaries", "Depreciation", "Furniture & Fixtures"};

test::StandinCompany Company(const std::string& name, std::vector<std::string> ledgers = kLedgersOfTheCompany) {
  return {name, {{"LEDGER", std::move(ledgers)}}, {}};
}

class SendToTally : public ::testing::Test {
 protected:
  void SetUp() override { test::WriteDemoFiles(dir_.path()); }
  std::string File(const char* name) const { return (dir_ / name).string(); }
  test::ProgramResult Send(const test::TallyStandin& tally, const char* file, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"send", File(file), "--url", tally.url()};
    args.insert(args.end(), more.begin(), more.end());
    return RunProgram(args);
  }
  static bool Has(const test::ProgramResult& r, const std::string& part) {
    return r.out.find(part) != std::string::npos;
  }
  test::TempDir dir_;
};

TEST_F(SendToTally, AFileSentTwiceIsBookedOnce) {
  test::TallyStandin tally({Company("Demo Traders")});
  for (const char* file : {"Master.xml", "Transaction.xml"}) {
    const auto first = Send(tally, file);
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_TRUE(Has(first, "Company: Demo Traders (the only company open in Tally)\n")) << first.out;
    EXPECT_TRUE(Has(first, "  already there    0\n")) << first.out;
  }
  // One connection for every request of a run.
  EXPECT_EQ(tally.Connections(), 2u);
  const auto books = tally.Company("Demo Traders");
  ASSERT_EQ(books.vouchers.size(), 21u);
  const std::size_t imports = tally.Imports();

  for (const char* file : {"Master.xml", "Transaction.xml"}) {
    const auto again = Send(tally, file);
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_TRUE(Has(again, std::string("not sent, all ") + (file[0] == 'M' ? "44" : "21") + " already in Tally\n"))
        << again.out;
    EXPECT_TRUE(Has(again, "\nAlready in Tally, not sent: ")) << again.out;
    EXPECT_TRUE(Has(again, "\nSent 0 of ")) << again.out;
  }
  const auto again = Send(tally, "Transaction.xml");
  EXPECT_TRUE(Has(again, "Already in Tally, not sent: 21\n  Sales INV/001 of 01-04-2026 (Transaction.xml line 15)\n"))
      << again.out;
  EXPECT_TRUE(Has(again, "  and 1 more\n")) << again.out;
  EXPECT_EQ(tally.Imports(), imports);  // nothing sent
  EXPECT_EQ(tally.Company("Demo Traders").vouchers, books.vouchers);

  // --again sends them anyway, and Tally books them twice.
  const auto forced = Send(tally, "Transaction.xml", {"--again"});
  EXPECT_EQ(forced.status, 0) << forced.out;
  EXPECT_EQ(tally.Company("Demo Traders").vouchers.size(), 42u);
}

TEST_F(SendToTally, ABatchWithNoAnswerIsReadBackAndTheSecondRunCompletesIt) {
  for (const auto fault : {test::TallyStandin::Fault::kStall, test::TallyStandin::Fault::kCloseMidReply}) {
    SCOPED_TRACE(fault == test::TallyStandin::Fault::kStall ? "stall" : "close");
    test::TallyStandin tally({Company("Demo Traders")});
    ASSERT_EQ(Send(tally, "Master.xml").status, 0);
    // The second batch of five is saved, and its answer never comes.
    tally.FaultAtImport(fault, 2);
    const auto first = Send(tally, "Transaction.xml", {"--batch", "5", "--timeout", "1"});
    EXPECT_EQ(first.status, 1) << first.out;
    EXPECT_TRUE(Has(first, "Batch 2 of 5 (messages 6 to 10, lines ")) << first.out;
    EXPECT_TRUE(Has(first, "): no answer\n  Read back from Tally: 5 booked, 0 not booked\n  booked: Sales ")) << first.out;
    EXPECT_TRUE(Has(first, "read back from Tally: 5 booked, 0 not booked; sending the file again sends only what "
                           "is missing\nBatches 3 to 5 were not sent.\n"))
        << first.out;
    EXPECT_EQ(tally.Company("Demo Traders").vouchers.size(), 10u);

    const auto second = Send(tally, "Transaction.xml", {"--batch", "5", "--timeout", "1"});
    EXPECT_EQ(second.status, 0) << second.out;
    EXPECT_TRUE(Has(second, "Already in Tally, not sent: 10\n")) << second.out;
    EXPECT_TRUE(Has(second, "  created         11\n")) << second.out;
    auto vouchers = tally.Company("Demo Traders").vouchers;
    EXPECT_EQ(vouchers.size(), 21u);
    std::sort(vouchers.begin(), vouchers.end(), [](const auto& a, const auto& b) {
      return std::tie(a.type, a.number, a.date) < std::tie(b.type, b.number, b.date);
    });
    EXPECT_EQ(std::adjacent_find(vouchers.begin(), vouchers.end()), vouchers.end()) << "a voucher booked twice";
  }
}

TEST_F(SendToTally, APartlyRejectedBatchNamesEachVoucherNotBooked) {
  // The company lacks two ledgers, and one journal does not balance.
  std::vector<std::string> ledgers = kLedgersOfTheCompany;
  std::erase(ledgers, "Office Rent");
  std::erase(ledgers, "Salaries");
  test::TallyStandin tally({Company("Demo Traders", ledgers)});
  ASSERT_EQ(Send(tally, "Master.xml").status, 0);
  std::string text = test::ReadFile(File("Transaction.xml"));
  const auto journal = text.find("<VOUCHERNUMBER>J-001</VOUCHERNUMBER>");
  const auto amount = text.find("<AMOUNT>1250</AMOUNT>", journal);
  ASSERT_NE(amount, std::string::npos);
  text.replace(amount, 21, "<AMOUNT>1205</AMOUNT>");
  test::WriteFile(File("Transaction.xml"), text);

  const auto r = Send(tally, "Transaction.xml");
  EXPECT_EQ(r.status, 1) << r.out;
  const std::string expected[] = {
      "Batch 1 of 1 (messages 1 to 21, lines 14 to 1302): created 18, altered 0, rejected 3, set aside 0\n"
      "  not booked: Payment P-001 of 06-04-2026 (Transaction.xml line 1228)\n"
      "    Tally says: Ledger 'Office Rent' does not exist!\n"
      "  not booked: Payment P-003 of 28-04-2026 (Transaction.xml line 1266)\n"
      "    Tally says: Ledger 'Salaries' does not exist!\n"
      "  not booked: Journal J-001 of 30-04-2026 (Transaction.xml line 1285)\n"
      "    Tally says: Voucher totals do not match! Dr: 1250.00 Dr Cr: 1205.00 Cr Diff: 45.00 Dr\n",
      "  created         18\n  altered          0\n  rejected         3\n  set aside        0\n  already there    0\n",
  };
  for (const auto& part : expected) EXPECT_TRUE(Has(r, part)) << part << "\n---\n" << r.out;
  EXPECT_EQ(tally.Company("Demo Traders").vouchers.size(), 18u);
}

TEST_F(SendToTally, TheCompanyNamedIsTheOneThatTakesTheFile) {
  test::TallyStandin tally({Company("Acme"), Company("A & B")});
  const auto unnamed = Send(tally, "Master.xml");
  EXPECT_EQ(unnamed.status, 2);
  EXPECT_EQ(unnamed.err, "tallyimport send: Tally has 2 companies open; name the one to use with --company:\n"
                         "  Acme\n  A & B\n");
  const auto wrong = Send(tally, "Master.xml", {"--company", "A and B"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("Tally has no company \"A and B\" open"), std::string::npos) << wrong.err;
  EXPECT_EQ(tally.Imports(), 0u);

  for (const char* file : {"Master.xml", "Transaction.xml"}) {
    const auto r = Send(tally, file, {"--company", "A & B"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r, "Company: A & B\n")) << r.out;
  }
  EXPECT_EQ(tally.Company("A & B").vouchers.size(), 21u);
  EXPECT_TRUE(tally.Company("Acme").vouchers.empty());
  for (const auto& body : tally.Bodies()) {
    if (body.find("<TYPE>Company</TYPE>") == std::string::npos) {
      EXPECT_NE(body.find("<SVCURRENTCOMPANY>A &amp; B</SVCURRENTCOMPANY>"), std::string::npos) << body;
    }
  }
  // The file on disk is as it was.
  EXPECT_NE(test::ReadFile(File("Transaction.xml")).find("<SVCURRENTCOMPANY>##</SVCURRENTCOMPANY>"), std::string::npos);
}

}  // namespace
}  // namespace tally
