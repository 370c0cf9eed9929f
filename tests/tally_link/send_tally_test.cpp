/*
 * Checks that `send` books a file's vouchers once, through repeated runs, lost answers,
 * rejections, a choice of companies and broken lists. A shared fixture writes the demo files and
 * runs the command; the tests compare its text and status with what is expected, and look at what
 * the TallyStandin holds and how many imports it took. Master.xml is sent before Transaction.xml.
 * A fault is set after the setup sends, so that it strikes the run under test. Where an answer was
 * lost, a second run shows that only the rest is sent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "support/fixtures.h"
#include "tally_link/tally_standin.h"

namespace tally {
namespace {

using test::RunProgram;

// The ledgers the demo files name but do not create: a company has them.
const std::vector<std::string> kLedgersOfTheCompany = {
    "IGST", "CGST", "SGST", "Rounded Off", "HDFC Bank Current A/c", "Office Rent", "Electricity Charges",
    "Salaries", "Depreciation", "Furniture & Fixtures"};

// A company with these ledgers and no vouchers. A caller can pass a shorter list, and vouchers on
// the ledgers it lacks are then rejected.
test::StandinCompany Company(const std::string& name, std::vector<std::string> ledgers = kLedgersOfTheCompany) {
  return {name, {{"LEDGER", std::move(ledgers)}}, {}};
}

// gtest makes a new object for each test, so each has a folder of its own. The server is left to
// the test, which chooses its companies and faults.
class SendToTally : public ::testing::Test {
 protected:
  // Written anew before each test because a test may change them: the one with the partly rejected
  // batch rewrites Transaction.xml.
  void SetUp() override { test::WriteDemoFiles(dir_.path()); }
  std::string File(const char* name) const { return (dir_ / name).string(); }
  // Adds the extra arguments after the file and the URL. It names no company, so with more than
  // one open the caller has to pass --company, or the run ends with status 2.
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

// The first ten vouchers of the demo file, then the next ten, as the read-back names them.
const char* const kBookedOfBatch[] = {
    "  booked: Sales INV/001 of 01-04-2026 (Transaction.xml line 15)\n"
    "  booked: Sales INV/002 of 03-04-2026 (Transaction.xml line 94)\n"
    "  booked: Sales INV/003 of 05-04-2026 (Transaction.xml line 174)\n"
    "  booked: Sales INV/004 of 07-04-2026 (Transaction.xml line 256)\n"
    "  booked: Sales INV/005 of 09-04-2026 (Transaction.xml line 329)\n"
    "  booked: Sales INV/006 of 11-04-2026 (Transaction.xml line 398)\n"
    "  booked: Sales INV/007 of 13-04-2026 (Transaction.xml line 461)\n"
    "  booked: Sales INV/008 of 15-04-2026 (Transaction.xml line 548)\n"
    "  booked: Sales INV/009 of 17-04-2026 (Transaction.xml line 635)\n"
    "  booked: Sales INV/010 of 19-04-2026 (Transaction.xml line 722)\n",
    "  booked: Purchase PB/001 of 03-04-2026 (Transaction.xml line 808)\n"
    "  booked: Purchase PB/002 of 05-04-2026 (Transaction.xml line 874)\n"
    "  booked: Purchase PB/003 of 07-04-2026 (Transaction.xml line 960)\n"
    "  booked: Purchase PB/004 of 09-04-2026 (Transaction.xml line 1021)\n"
    "  booked: Purchase PB/005 of 11-04-2026 (Transaction.xml line 1100)\n"
    "  booked: Receipt R-001 of 04-04-2026 (Transaction.xml line 1190)\n"
    "  booked: Receipt R-002 of 12-04-2026 (Transaction.xml line 1209)\n"
    "  booked: Payment P-001 of 06-04-2026 (Transaction.xml line 1228)\n"
    "  booked: Payment P-002 of 20-04-2026 (Transaction.xml line 1247)\n"
    "  booked: Payment P-003 of 28-04-2026 (Transaction.xml line 1266)\n",
};

// The connections are counted right after the first two sends, before later runs add to them: each
// run has one batch, so 2 x (1 + 1) = 4.
TEST_F(SendToTally, AFileSentTwiceIsBookedOnce) {
  test::TallyStandin tally({Company("Demo Traders")});
  for (const char* file : {"Master.xml", "Transaction.xml"}) {
    const auto first = Send(tally, file);
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_TRUE(Has(first, "Company: Demo Traders (the only company open in Tally)\n")) << first.out;
    // The number is padded to a fixed width, so this text matches 0 and not the end of a larger
    // number such as 10.
    EXPECT_TRUE(Has(first, "  already there    0\n")) << first.out;
  }
  // One connection for the reads of a run, and one of its own for each import.
  EXPECT_EQ(tally.Connections(), 4u);
  // A copy of the company after the first sends; the repeated runs have to leave its vouchers
  // equal to these.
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
  // The list of vouchers left out has the read-back's lines without "booked: ", which is 8
  // characters long: "  booked: Sales INV/001" becomes "  Sales INV/001". The constants hold 20
  // vouchers, and the output names 20 of the 21 before it says "and 1 more".
  std::string listed = std::string(kBookedOfBatch[0]) + kBookedOfBatch[1];
  for (auto at = listed.find("booked: "); at != std::string::npos; at = listed.find("booked: ")) listed.erase(at, 8);
  EXPECT_EQ(again.out,
            "Company: Demo Traders (the only company open in Tally)\n"
            "Sending " + File("Transaction.xml") + " to " + tally.url() + ": 21 messages in 1 batch.\n"
            "Batch 1 of 1 (messages 1 to 21, lines 14 to 1302): not sent, all 21 already in Tally\n"
            "\n\"Demo Traders\" had before: 21 vouchers from 01-04-2026 to 30-04-2026.\n\n"
            "Already in Tally, not sent: 21\n" + listed + "  and 1 more\n"
            "(`--again` sends them anyway, and Tally books these vouchers twice.)\n\n"
            "Sent 0 of 21 messages in 1 of 1 batch to " + tally.url() + ":\n"
            "  created          0\n  altered          0\n  rejected         0\n  set aside        0\n"
            "  already there   21\n"
            "Nothing was rejected.\n");
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(tally.Imports(), imports);  // nothing sent
  EXPECT_EQ(tally.Company("Demo Traders").vouchers, books.vouchers);

  // --again sends them anyway, and Tally books them twice.
  const auto forced = Send(tally, "Transaction.xml", {"--again"});
  EXPECT_EQ(forced.status, 0) << forced.out;
  // 21 from before and 21 again. This comes last in the test, as it leaves the books doubled.
  EXPECT_EQ(tally.Company("Demo Traders").vouchers.size(), 42u);
}

// Sorting a copy by type, number and date brings equal vouchers side by side, where adjacent_find
// can see them. The count alone would not do: 21 vouchers could also be one missing and another
// booked twice.
void ExpectEachVoucherOnce(const test::TallyStandin& tally) {
  auto vouchers = tally.Company("Demo Traders").vouchers;
  EXPECT_EQ(vouchers.size(), 21u);
  std::sort(vouchers.begin(), vouchers.end(), [](const auto& a, const auto& b) {
    return std::tie(a.type, a.number, a.date) < std::tie(b.type, b.number, b.date);
  });
  EXPECT_EQ(std::adjacent_find(vouchers.begin(), vouchers.end()), vouchers.end()) << "a voucher booked twice";
}

// The second batch is booked and its answer tells nothing. What went out
// is counted, what Tally booked of it is read back, the words end with
// what to do next, and doing it completes the file.
TEST_F(SendToTally, ABatchWithNoAnswerIsReadBackAndTheSecondRunCompletesIt) {
  using Fault = test::TallyStandin::Fault;
  const struct {
    Fault fault;
    std::string outcome, why;  // why: after the batch and the URL
  } cases[] = {
      {Fault::kStall, "no answer", "no answer from URL to batch 2 of 3 (Transaction.xml lines 807 to 1283) within 1 s (Timeout was "
       "reached (Operation timed out after N milliseconds with 0 bytes received))"},
      {Fault::kCloseMidReply, "no answer", "the request of batch 2 of 3 (Transaction.xml lines 807 to 1283) to URL got no answer: "
       "Transferred a partial file (transfer closed with 130 bytes remaining to read)"},
      {Fault::kHttp500, "HTTP status 500", "URL answered batch 2 of 3 (Transaction.xml lines 807 to 1283) with HTTP status 500, not 200"},
      {Fault::kCutAnswer, "an answer that is not whole",
       "the answer of URL to batch 2 of 3 (Transaction.xml lines 807 to 1283) was cut short after 130 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome + ": " + c.why);
    test::TallyStandin tally({Company("Demo Traders")});
    ASSERT_EQ(Send(tally, "Master.xml").status, 0);
    // The count starts at this call, so the import of Master.xml above is not in it, and 2 means
    // the second batch of the next run.
    tally.FaultAtImport(c.fault, 2);
    // Tens split the 21 messages into 10, 10 and 1, so one batch comes before the fault and one
    // after it. The timeout of 1 s is what ends the kStall case.
    const auto first = Send(tally, "Transaction.xml", {"--batch", "10", "--timeout", "1"});
    EXPECT_EQ(first.status, 1);
    std::string why = c.why;
    why.replace(why.find("URL"), 3, tally.url());
    // curl's count of the milliseconds it waited is its own.
    const std::string out = std::regex_replace(first.out, std::regex("after [0-9]+ milliseconds"), "after N milliseconds");
    // Batch 2 went out, so 10 + 10 = 20 messages were sent, but created stays at 10: that number
    // comes from answers, and batch 2 gave none that could be used. Its 10 vouchers are told by
    // the read-back instead.
    EXPECT_EQ(out,
              "Company: Demo Traders (the only company open in Tally)\n"
              "Sending " + File("Transaction.xml") + " to " + tally.url() + ": 21 messages in 3 batches.\n"
              "Batch 1 of 3 (messages 1 to 10, lines 14 to 806): created 10, altered 0, rejected 0, set aside 0\n"
              "Batch 2 of 3 (messages 11 to 20, lines 807 to 1283): " + c.outcome + "\n"
              "  Read back from Tally: 10 booked, 0 not booked\n" + kBookedOfBatch[1] +
              "\n\"Demo Traders\" had before: 0 vouchers from 01-04-2026 to 30-04-2026.\n\n"
              "Sent 20 of 21 messages in 2 of 3 batches to " + tally.url() + ":\n"
              "  created         10\n  altered          0\n  rejected         0\n  set aside        0\n"
              "  already there    0\n"
              "Batch 2 (" + c.outcome + "), read back from Tally: 10 booked, 0 not booked.\n"
              "Sending stopped: " + why + "\n"
              "Batch 3 was not sent.\n"
              "Run the same send again: it sends only what Tally does not have.\n");
    EXPECT_EQ(tally.Company("Demo Traders").vouchers.size(), 20u);

    // The same command as before, as the first run's last line advises. The fault has been spent,
    // so this run gets its answers.
    const auto second = Send(tally, "Transaction.xml", {"--batch", "10", "--timeout", "1"});
    EXPECT_EQ(second.status, 0) << second.out;
    EXPECT_TRUE(Has(second, "Already in Tally, not sent: 20\n")) << second.out;
    // Of the 21 vouchers 20 are there; the one left is Journal J-001, the whole of batch 3.
    EXPECT_TRUE(Has(second, "  created          1\n")) << second.out;
    ExpectEachVoucherOnce(tally);
  }
}

// Tally books a batch and closes the connection before a byte of its
// answer: batch 1 comes after the reads of what the company has, batch 2
// after batch 1, where a kept connection would have been reused. The batch
// is never sent again; the read-back tells what was booked, and the next
// run sends the rest.
TEST_F(SendToTally, ABatchWhoseConnectionClosesBeforeTheAnswerIsSentOnce) {
  // With 1 the first batch loses its answer and the first run tries no other; with 2 one batch has
  // been answered before that. The expected text is put together from nth.
  for (const std::size_t nth : {1u, 2u}) {
    SCOPED_TRACE(nth);
    test::TallyStandin tally({Company("Demo Traders")});
    ASSERT_EQ(Send(tally, "Master.xml").status, 0);
    tally.FaultAtImport(test::TallyStandin::Fault::kCloseBeforeReply, nth);
    const std::size_t imports = tally.Imports();
    const auto first = Send(tally, "Transaction.xml", {"--batch", "10"});
    EXPECT_EQ(first.status, 1);
    const std::string batch1 = nth == 1 ? "no answer\n  Read back from Tally: 10 booked, 0 not booked\n" +
                                              std::string(kBookedOfBatch[0])
                                        : "created 10, altered 0, rejected 0, set aside 0\n";
    // Empty for 1, as sending stops at the first batch without an answer and prints no line for
    // the second.
    const std::string batch2 =
        nth == 1 ? "" : "Batch 2 of 3 (messages 11 to 20, lines 807 to 1283): no answer\n"
                        "  Read back from Tally: 10 booked, 0 not booked\n" + std::string(kBookedOfBatch[1]);
    const std::string lines = nth == 1 ? "14 to 806" : "807 to 1283";
    // Sent counts what went out, 10 * nth, while created counts what was answered: 0 for nth 1 and
    // 10 for nth 2. The blank in " 0" keeps both at the same width.
    EXPECT_EQ(first.out,
              "Company: Demo Traders (the only company open in Tally)\n"
              "Sending " + File("Transaction.xml") + " to " + tally.url() + ": 21 messages in 3 batches.\n"
              "Batch 1 of 3 (messages 1 to 10, lines 14 to 806): " + batch1 + batch2 +
              "\n\"Demo Traders\" had before: 0 vouchers from 01-04-2026 to 30-04-2026.\n\n"
              "Sent " + std::to_string(10 * nth) + " of 21 messages in " + std::to_string(nth) + " of 3 batches to " +
              tally.url() + ":\n"
              "  created         " + (nth == 1 ? " 0" : "10") + "\n"
              "  altered          0\n  rejected         0\n  set aside        0\n  already there    0\n"
              "Batch " + std::to_string(nth) + " (no answer), read back from Tally: 10 booked, 0 not booked.\n"
              "Sending stopped: the request of batch " + std::to_string(nth) + " of 3 (Transaction.xml lines " + lines +
              ") to " + tally.url() + " got no answer: Server returned nothing (no headers, no data) (Empty reply "
              "from server)\n" +
              (nth == 1 ? "Batches 2 to 3 were not sent.\n" : "Batch 3 was not sent.\n") +
              "Run the same send again: it sends only what Tally does not have.\n");
    EXPECT_EQ(first.err, "");
    // One import for each batch that went out. Had the lost batch been tried again, the difference
    // would be nth + 1 and its vouchers could be booked twice.
    EXPECT_EQ(tally.Imports() - imports, nth);
    EXPECT_EQ(tally.Company("Demo Traders").vouchers.size(), 10 * nth);

    // This run has 11 vouchers left to send when nth is 1, and a single one when it is 2.
    const auto second = Send(tally, "Transaction.xml", {"--batch", "10"});
    EXPECT_EQ(second.status, 0) << second.out;
    ExpectEachVoucherOnce(tally);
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
  // The amount is looked for from the journal's number on, so the same amount in an earlier
  // voucher is not touched. If the number is not found, the second search starts at npos and finds
  // nothing either, so the one ASSERT covers both.
  const auto journal = text.find("<VOUCHERNUMBER>J-001</VOUCHERNUMBER>");
  const auto amount = text.find("<AMOUNT>1250</AMOUNT>", journal);
  ASSERT_NE(amount, std::string::npos);
  // The 21 characters are the whole element: 8 for the opening tag, 4 for the digits and 9 for the
  // closing tag. The new one is as long, so nothing after it moves. The debit stays at 1250, which
  // leaves the journal out of balance by 1250 - 1205 = 45.
  text.replace(amount, 21, "<AMOUNT>1205</AMOUNT>");
  test::WriteFile(File("Transaction.xml"), text);

  const auto r = Send(tally, "Transaction.xml");
  // Rejected vouchers make the run end with 1, even though the other 21 - 3 = 18 are booked and
  // stay booked.
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(r.out,
            "Company: Demo Traders (the only company open in Tally)\n"
            "Sending " + File("Transaction.xml") + " to " + tally.url() + ": 21 messages in 1 batch.\n"
            "Batch 1 of 1 (messages 1 to 21, lines 14 to 1302): created 18, altered 0, rejected 3, set aside 0\n"
            "  not booked: Payment P-001 of 06-04-2026 (Transaction.xml line 1228)\n"
            "    Tally says: Ledger 'Office Rent' does not exist!\n"
            "  not booked: Payment P-003 of 28-04-2026 (Transaction.xml line 1266)\n"
            "    Tally says: Ledger 'Salaries' does not exist!\n"
            "  not booked: Journal J-001 of 30-04-2026 (Transaction.xml line 1285)\n"
            "    Tally says: Voucher totals do not match! Dr: 1250.00 Dr Cr: 1205.00 Cr Diff: 45.00 Dr\n"
            "\n\"Demo Traders\" had before: 0 vouchers from 01-04-2026 to 30-04-2026.\n\n"
            "Sent 21 of 21 messages in 1 of 1 batch to " + tally.url() + ":\n"
            "  created         18\n  altered          0\n  rejected         3\n  set aside        0\n"
            "  already there    0\n"
            "3 messages were rejected: see Tally's words above.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(tally.Company("Demo Traders").vouchers.size(), 18u);
}

// One name has an ampersand, so the requests have to carry it escaped for XML while the command
// line and the output show it plain.
TEST_F(SendToTally, TheCompanyNamedIsTheOneThatTakesTheFile) {
  test::TallyStandin tally({Company("Acme"), Company("A & B")});
  const auto unnamed = Send(tally, "Master.xml");
  EXPECT_EQ(unnamed.status, 2);
  EXPECT_EQ(unnamed.err, "tallyimport send: Tally has 2 companies open; name the one to use with --company:\n"
                         "  Acme\n  A & B\n");
  const auto wrong = Send(tally, "Master.xml", {"--company", "A and B"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, "tallyimport send: Tally has no company \"A and B\" open; the companies open are:\n"
                       "  Acme\n  A & B\n");
  // Both refusals come before anything is sent, so neither company has been changed.
  EXPECT_EQ(tally.Imports(), 0u);

  for (const char* file : {"Master.xml", "Transaction.xml"}) {
    const auto r = Send(tally, file, {"--company", "A & B"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r, "Company: A & B\n")) << r.out;
  }
  EXPECT_EQ(tally.Company("A & B").vouchers.size(), 21u);
  EXPECT_TRUE(tally.Company("Acme").vouchers.empty());
  for (const auto& body : tally.Bodies()) {
    // The refused runs above had to ask for the list of companies before any company was settled
    // on, so that request is left out of the check.
    if (body.find("<TYPE>Company</TYPE>") == std::string::npos) {
      EXPECT_NE(body.find("<SVCURRENTCOMPANY>A &amp; B</SVCURRENTCOMPANY>"), std::string::npos) << body;
    }
  }
  // The file on disk is as it was.
  EXPECT_NE(test::ReadFile(File("Transaction.xml")).find("<SVCURRENTCOMPANY>##</SVCURRENTCOMPANY>"), std::string::npos);
}

// A list that is not a whole, well-formed answer decides nothing: the run
// stops before anything is sent, naming what was wrong.
TEST_F(SendToTally, AListThatIsNotWholeIsAnErrorAndNothingIsSent) {
  using ListFault = test::TallyStandin::ListFault;
  // Each case spoils the list that its command reads: vouchers for Transaction.xml, ledgers for
  // Master.xml, companies for `companies`. A list that lost its end must not pass for a short one,
  // as the vouchers missing from it would look new and be booked again. `send` tells of the stop
  // in its output, `companies` in its error text.
  const struct {
    const char* type;
    ListFault fault;
    std::vector<std::string> args;
    std::string out, err;  // DIR/ for the test's folder, URL for the stand-in's
  } cases[] = {
      {"Voucher", ListFault::kCutShort, {"send", "Transaction.xml"},
       "Company: Demo Traders (the only company open in Tally)\n"
       "Sending DIR/Transaction.xml to URL: 21 messages in 1 batch.\n\n"
       "Sent 0 of 21 messages in 0 of 1 batch to URL:\n"
       "  created          0\n  altered          0\n  rejected         0\n  set aside        0\n  already there    0\n"
       "Sending stopped: URL did not give the Voucher list of \"Demo Traders\": Tally's list of vouchers was cut "
       "short after 2,742 bytes; nothing was sent\n",
       ""},
      {"Voucher", ListFault::kCutMidObject, {"send", "Transaction.xml"},
       "Company: Demo Traders (the only company open in Tally)\n"
       "Sending DIR/Transaction.xml to URL: 21 messages in 1 batch.\n\n"
       "Sent 0 of 21 messages in 0 of 1 batch to URL:\n"
       "  created          0\n  altered          0\n  rejected         0\n  set aside        0\n  already there    0\n"
       "Sending stopped: URL did not give the Voucher list of \"Demo Traders\": Tally's list of vouchers was cut "
       "short after 3,399 bytes; nothing was sent\n",
       ""},
      {"Ledger", ListFault::kBrokenObject, {"send", "Master.xml"},
       "Company: Demo Traders (the only company open in Tally)\n"
       "Sending DIR/Master.xml to URL: 44 messages in 1 batch.\n\n"
       "Sent 0 of 44 messages in 0 of 1 batch to URL:\n"
       "  created          0\n  altered          0\n  rejected         0\n  set aside        0\n  already there    0\n"
       "Sending stopped: URL did not give the Ledger list of \"Demo Traders\": Tally's list of ledgers is not "
       "well-formed XML (Error parsing start element tag, at byte 219); nothing was sent\n",
       ""},
      {"Company", ListFault::kNestedDeep, {"companies"}, "",
       "tallyimport companies: URL did not give the Company list: Tally's list of companies is nested more than "
       "100 elements deep, as no reply of Tally's is\n"},
  };
  // Fills in what is known only at run time. Joining the folder with an empty name puts a
  // separator at its end, to match DIR/. Each search goes on after the text just put in, so a
  // match inside that text cannot keep the loop going.
  const auto with = [this](std::string text, const std::string& url) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"DIR/", (dir_.path() / "").string()}, {"URL", url}})
      for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    test::TallyStandin tally({Company("Demo Traders")});
    // Both files are booked while the lists are still whole. The fault is set only afterwards, or
    // these sends would meet it.
    for (const char* file : {"Master.xml", "Transaction.xml"}) ASSERT_EQ(Send(tally, file).status, 0);
    const std::size_t imports = tally.Imports();
    tally.FaultInList(c.type, c.fault);
    std::vector<std::string> args = c.args;
    // The second argument of a send is a bare file name and gets its folder here; `companies` has
    // no second argument.
    if (args.size() > 1) args[1] = File(args[1].c_str());
    args.insert(args.end(), {"--url", tally.url()});
    const auto r = RunProgram(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, with(c.out, tally.url()));
    EXPECT_EQ(r.err, with(c.err, tally.url()));
    // Nothing went out on the strength of the broken list: the imports are still those of the
    // setup.
    EXPECT_EQ(tally.Imports(), imports);
    EXPECT_EQ(tally.Company("Demo Traders").vouchers.size(), 21u);
  }
}

}  // namespace
}  // namespace tally
