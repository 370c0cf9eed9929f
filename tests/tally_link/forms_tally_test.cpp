#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "tally_link/tally_standin.h"

namespace tally {
namespace {

using test::RunProgram;

// Import files in each form Tally's developer reference documents, checked
// and sent to a Tally with two companies open: the first, Tally's active
// one, and the one named on the command line, which is to take them all.

std::string ImportData(const std::string& desc, const std::string& messages) {
  return "<ENVELOPE>\r\n<HEADER>\r\n<TALLYREQUEST>Import Data</TALLYREQUEST>\r\n</HEADER>\r\n<BODY>\r\n<IMPORTDATA>\r\n" +
         desc + "<REQUESTDATA>\r\n" + messages + "</REQUESTDATA>\r\n</IMPORTDATA>\r\n</BODY>\r\n</ENVELOPE>\r\n";
}

std::string VersionOne(const std::string& id, const std::string& desc, const std::string& messages) {
  return "<ENVELOPE>\r\n<HEADER>\r\n<VERSION>1</VERSION>\r\n<TALLYREQUEST>Import</TALLYREQUEST>\r\n<TYPE>Data</TYPE>\r\n" +
         id + "</HEADER>\r\n<BODY>\r\n" + desc + "<DATA>\r\n" + messages + "</DATA>\r\n</BODY>\r\n</ENVELOPE>\r\n";
}

// A sale of the 5th of April, balanced; more stands in the voucher's tag.
std::string Sale(const std::string& number, const std::string& more = "ACTION=\"Create\"", const std::string& inside = "") {
  // The amounts -100.00 and 100.00 cancel out, so check has no imbalance to report. The argument
  // more replaces the default ACTION, so a caller that needs one must include it; inside must
  // consist of complete lines, each of which moves the end of the message down by one.
  return "<TALLYMESSAGE xmlns:UDF=\"TallyUDF\">\r\n<VOUCHER VCHTYPE=\"Sales\" " + more +
         ">\r\n<DATE>20260405</DATE>\r\n<VOUCHERTYPENAME>Sales</VOUCHERTYPENAME>\r\n<VOUCHERNUMBER>" + number +
         "</VOUCHERNUMBER>\r\n<PARTYLEDGERNAME>Ravi Stores</PARTYLEDGERNAME>\r\n" + inside +
         "<ALLLEDGERENTRIES.LIST>\r\n<LEDGERNAME>Ravi Stores</LEDGERNAME>\r\n<AMOUNT>-100.00</AMOUNT>\r\n"
         "</ALLLEDGERENTRIES.LIST>\r\n<ALLLEDGERENTRIES.LIST>\r\n<LEDGERNAME>Sales</LEDGERNAME>\r\n"
         "<AMOUNT>100.00</AMOUNT>\r\n</ALLLEDGERENTRIES.LIST>\r\n</VOUCHER>\r\n</TALLYMESSAGE>\r\n";
}

std::string Utf16(const std::string& text) {
  std::string out = "\xFF\xFE";
  // The braces make a string of exactly two chars, the letter and a zero byte, which is
  // little-endian UTF-16 for ASCII text only.
  for (const char c : text) out += std::string{c, '\0'};
  return out;
}

std::string MixedCase(std::string text) {
  // A pattern such as "HEADER>" fits both the opening and the closing tag, so the pair stays
  // matched. "<VOUCHER " has its space so that VOUCHERTYPENAME and VOUCHERNUMBER are not touched
  // by it. Each replacement is as long as what it replaces and no line end changes, so the line
  // numbers expected for the plain file still hold. The search goes on after the inserted text.
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"ENVELOPE>", "Envelope>"}, {"HEADER>", "Header>"}, {"TALLYREQUEST>", "TallyRequest>"},
           {"<ID>", "<Id>"}, {"</ID>", "</Id>"}, {"BODY>", "Body>"}, {"<DESC>", "<Desc>"}, {"</DESC>", "</Desc>"},
           {"STATICVARIABLES>", "StaticVariables>"}, {"SVCURRENTCOMPANY>", "SVCurrentCompany>"},
           {"TALLYMESSAGE", "TallyMessage"}, {"<VOUCHER ", "<Voucher "}, {"</VOUCHER>", "</Voucher>"},
           {"VCHTYPE=", "VchType="}, {"ACTION=", "Action="}, {"VOUCHERNUMBER>", "VoucherNumber>"},
           {"LEDGERNAME>", "LedgerName>"}, {"AMOUNT>", "Amount>"}})
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  return text;
}

// Names the other company on purpose: the file says Beta Traders while the commands say Alpha &
// Sons, and the command line has to win. It must stay above the constants built from it, since
// those of one file are initialized in order of definition.
const std::string kStatic = "<STATICVARIABLES>\r\n<SVCURRENTCOMPANY>Beta Traders</SVCURRENTCOMPANY>\r\n</STATICVARIABLES>\r\n";
const std::string kRequestDesc = "<REQUESTDESC>\r\n<REPORTNAME>Vouchers</REPORTNAME>\r\n" + kStatic + "</REQUESTDESC>\r\n";
const std::string kId = "<ID>Vouchers</ID>\r\n";
const std::string kDesc = "<DESC>\r\n" + kStatic + "</DESC>\r\n";

using Vouchers = std::vector<test::StandinVoucher>;
// The company holds kSeven before each run, and kEight is what the plain sales should add.
const test::StandinVoucher kSeven{"Sales", "7", "20260405"}, kEight{"Sales", "8", "20260405"};

// What check says of the file, compared with the company: its vouchers of
// the file's day read when the file books any; the problem of its envelope.
std::string CheckOut(bool vouchers_read, const std::string& problem = "") {
  // One string serves as both the count of incomplete vouchers and the sign of a problem, so a
  // case can have one envelope problem at most.
  const std::string zero = problem.empty() ? "0" : "1";
  return "Company: Alpha & Sons\nChecked FILE (0 masters, 1 voucher).\n"
         "Compared with \"Alpha & Sons\" in Tally: 0 groups, 4 ledgers, 0 units, 0 stock groups, 0 stock items, "
         "0 voucher types" +
         std::string(vouchers_read ? "; 1 voucher from 05-04-2026 to 05-04-2026" : "") + ".\n\n" +
         (problem.empty() ? "" : "Empty names and incomplete vouchers: 1\n  " + problem + "\n\n") +
         "Summary:\n"
         "  Vouchers that do not balance                               0\n"
         "  Names no master creates and Tally does not predefine       0\n"
         "  Masters whose names Tally takes as one                     0\n"
         "  GSTINs that are not valid                                  0\n"
         "  Empty names and incomplete vouchers                        " + zero + "\n"
         "  Vouchers already in Tally                                  0\n"
         "  Masters already in the company                             0\n" +
         (problem.empty() ? "No problems: Tally would take these files as they are.\n"
                          : "1 problem: Tally would reject part of the import.\n");
}

// What send says of the file's one message: its batch (none when nothing
// is sent), what the company had, the counts and the end.
std::string SendOut(const std::string& batch, bool had, const std::string& counts, const std::string& end) {
  return "Company: Alpha & Sons\nSending FILE to URL: 1 message in 1 batch.\n" +
         (batch.empty() ? "" : "Batch 1 of 1 (messages 1 to 1, " + batch) +
         (had ? "\n\"Alpha & Sons\" had before: 1 voucher from 05-04-2026 to 05-04-2026.\n" : "") + "\nSent " +
         (batch.empty() ? "0 of 1 message in 0" : "1 of 1 message in 1") + " of 1 batch to URL:\n" + counts +
         "  already there    0\n" + end;
}

// The "already there" line is missing here because SendOut adds it after the counts.
const std::string kCreated = "  created          1\n  altered          0\n  rejected         0\n  set aside        0\n";
// Serves the refusals, where no message leaves the program and each count stays at zero.
const std::string kNone = "  created          0\n  altered          0\n  rejected         0\n  set aside        0\n";

// A file booked as it should be: the check finds nothing, and the sale is
// created; lines: those of the batch.
std::string Booked(const std::string& lines) {
  // Passes true for had: to book a sale, send first reads the vouchers of that day, and it finds
  // number 7.
  return SendOut("lines " + lines + "): created 1, altered 0, rejected 0, set aside 0\n", true, kCreated,
                 "Nothing was rejected.\n");
}

// A file refused: the check reports its envelope, and send sends nothing.
std::string Refused(const std::string& why) {
  // With nothing sent there is neither a batch line nor a line about what the company had, since
  // the refusal comes before the vouchers are read.
  return SendOut("", false, kNone, "Sending stopped: Vouchers.xml: " + why + "; nothing was sent\n");
}

// Check and send must give the same reason for the same envelope, so the shared words are kept
// once; each expected text adds its own ending.
const std::string kNoReport = "which tells Tally what the file imports (\"All Masters\", \"Vouchers\")";
const std::string kNoPlace =
    "its HEADER asks for \"Import Data\" and its BODY has DATA, the form of version 1's \"Import\": it has no "
    "place where Tally reads the company";

// The rows run from forms that are booked, through alteration and deletion, to envelopes that are
// refused. They show that the company is put in whether the file names another one, has an empty
// description or has none, and that encoding and letter case make no difference to the result.
TEST(ImportForms, EachDocumentedFormIsCheckedAndSentToTheCompanyNamed) {
  const struct {
    const char* what;
    std::string file;
    std::string check, send;  // the outputs, FILE for the file's path, URL for the stand-in's
    // The two can differ: deleting voucher 9, which the company lacks, passes check with 0, but
    // Tally rejects it on sending, so send ends with 1.
    int check_status, send_status;
    // Shows the effect itself, whatever the printed counts claim: an alteration leaves only number
    // 7, a deletion leaves nothing, and a refused file leaves number 7 as it was.
    Vouchers alpha;  // what the company named has after the send
  } cases[] = {
      {"Import Data naming another company", ImportData(kRequestDesc, Sale("8")), CheckOut(true), Booked("14 to 29"),
       0, 0, {kSeven, kEight}},
      {"Import Data without STATICVARIABLES",
       ImportData("<REQUESTDESC>\r\n<REPORTNAME>Vouchers</REPORTNAME>\r\n</REQUESTDESC>\r\n", Sale("8")),
       CheckOut(true), Booked("11 to 26"), 0, 0, {kSeven, kEight}},
      {"version 1 naming another company", VersionOne(kId, kDesc, Sale("8")), CheckOut(true), Booked("15 to 30"), 0,
       0, {kSeven, kEight}},
      {"version 1 without DESC", VersionOne(kId, "", Sale("8")), CheckOut(true), Booked("10 to 25"), 0, 0,
       {kSeven, kEight}},
      {"version 1 with an empty DESC", VersionOne(kId, "<DESC/>\r\n", Sale("8")), CheckOut(true), Booked("11 to 26"),
       0, 0, {kSeven, kEight}},
      {"UTF-16", Utf16(VersionOne(kId, kDesc, Sale("8"))), CheckOut(true), Booked("15 to 30"), 0, 0, {kSeven, kEight}},
      {"mixed case", MixedCase(VersionOne(kId, kDesc, Sale("8"))), CheckOut(true), Booked("15 to 30"), 0, 0,
       {kSeven, kEight}},
      {"UDF fields and Tally's identities",
       ImportData(kRequestDesc, Sale("8", "REMOTEID=\"a1b2\" VCHKEY=\"a1b2:00000008\" ACTION=\"Create\"",
                                     "<GUID>a1b2</GUID>\r\n<UDF:DELIVERYNOTE.LIST DESC=\"`Delivery Note`\" ISLIST=\"YES\" "
                                     "TYPE=\"String\" INDEX=\"30\">\r\n<UDF:DELIVERYNOTE DESC=\"`Delivery Note`\">DN-8"
                                     "</UDF:DELIVERYNOTE>\r\n</UDF:DELIVERYNOTE.LIST>\r\n")),
       CheckOut(true), Booked("14 to 33"), 0, 0, {kSeven, kEight}},
      // What the company has is altered, not left out.
      {"alteration", ImportData(kRequestDesc, Sale("7", "ACTION=\"Alter\"")), CheckOut(true),
       SendOut("lines 14 to 29): created 0, altered 1, rejected 0, set aside 0\n", true,
               "  created          0\n  altered          1\n  rejected         0\n  set aside        0\n",
               "Nothing was rejected.\n"),
       0, 0, {kSeven}},
      {"delete by attributes",
       ImportData(kRequestDesc, "<TALLYMESSAGE>\r\n<VOUCHER DATE=\"20260405\" TAGNAME=\"Voucher Number\" TAGVALUE=\"7\" "
                                "VCHTYPE=\"Sales\" ACTION=\"Delete\">\r\n</VOUCHER>\r\n</TALLYMESSAGE>\r\n"),
       CheckOut(false),
       SendOut("lines 14 to 17): created 0, altered 0, deleted 1, rejected 0, set aside 0\n", false,
               "  created          0\n  altered          0\n  deleted          1\n  rejected         0\n"
               "  set aside        0\n",
               "Nothing was rejected.\n"),
       0, 0, {}},
      {"delete of what the company lacks",
       ImportData(kRequestDesc, "<TALLYMESSAGE>\r\n<VOUCHER DATE=\"20260405\" TAGNAME=\"Voucher Number\" TAGVALUE=\"9\" "
                                "VCHTYPE=\"Sales\" ACTION=\"Delete\">\r\n</VOUCHER>\r\n</TALLYMESSAGE>\r\n"),
       CheckOut(false),
       SendOut("lines 14 to 17): created 0, altered 0, rejected 1, set aside 0\n"
               "  rejected: Sales with Voucher Number 9 of 05-04-2026 (Vouchers.xml line 15)\n"
               "    Tally says: Voucher 9 of 20260405 does not exist!\n",
               false, "  created          0\n  altered          0\n  rejected         1\n  set aside        0\n",
               "1 message was rejected: see Tally's words above.\n"),
       0, 1, {kSeven}},
      {"no place for the company",
       [] {
         // "Import<" occurs first in TALLYREQUEST, and only its six letters are replaced, so the
         // tag after them survives. The header then asks for "Import Data" above a version 1 body,
         // a mixture with no agreed place for the company.
         std::string t = VersionOne(kId, kDesc, Sale("8"));
         return t.replace(t.find("Import<"), 6, "Import Data");
       }(),
       CheckOut(true, "the envelope (Vouchers.xml line 2): " + kNoPlace + ": send does not send it"),
       Refused(kNoPlace + " (\"Alpha & Sons\")"), 1, 1, {kSeven}},
      {"no report name", ImportData("<REQUESTDESC>\r\n" + kStatic + "</REQUESTDESC>\r\n", Sale("8")),
       CheckOut(true, "the envelope (Vouchers.xml line 7): its REQUESTDESC has no REPORTNAME, " + kNoReport +
                          ": Tally refuses it, and send does not send it"),
       Refused("its REQUESTDESC has no REPORTNAME, " + kNoReport), 1, 1, {kSeven}},
      {"no ID", VersionOne("", kDesc, Sale("8")),
       CheckOut(true, "the envelope (Vouchers.xml line 2): its HEADER has no ID, " + kNoReport +
                          ": Tally refuses it, and send does not send it"),
       Refused("its HEADER has no ID, " + kNoReport), 1, 1, {kSeven}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each row, because sending changes the books. Beta Traders stands first and has
    // the same ledgers, so a voucher that went there by mistake would not fail for want of a
    // ledger, and would show up in the checks below.
    test::TallyStandin tally({{"Beta Traders", {{"LEDGER", {"Sales", "Ravi Stores"}}}, {}},
                              {"Alpha & Sons", {{"LEDGER", {"Sales", "Ravi Stores"}}}, {kSeven}}});
    test::TempDir dir;
    const auto path = (dir / "Vouchers.xml").string();
    test::WriteFile(path, c.file);
    // Puts the real path and URL into the expected text, as both are known only at run time. The
    // search resumes after each insertion, so a path that itself contained FILE would not be
    // replaced over and over.
    const auto with = [&](std::string text) {
      for (const auto& [from, to] : {std::pair<std::string, std::string>{"FILE", path}, {"URL", tally.url()}})
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
          text.replace(at, from.size(), to);
      return text;
    };
    // Check has to run before send: its expected text describes the company as set up, with one
    // voucher and none of the file's already there. After the send, the sale numbered 8 would be
    // in Tally.
    const auto check = RunProgram({"check", "--transactions", path, "--tally", tally.url(), "--company", "Alpha & Sons"});
    const auto send = RunProgram({"send", path, "--url", tally.url(), "--company", "Alpha & Sons"});
    EXPECT_EQ(check.status, c.check_status);
    EXPECT_EQ(check.out, with(c.check));
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(send.status, c.send_status);
    EXPECT_EQ(send.out, with(c.send));
    EXPECT_EQ(send.err, "");
    // Which vouchers the company holds: their type, number and date.
    Vouchers alpha;
    for (const auto& v : tally.Company("Alpha & Sons").vouchers) alpha.emplace_back(v.type, v.number, v.date);
    // Compares the whole list, so a voucher booked twice or one lost fails as surely as a wrong
    // one.
    EXPECT_EQ(alpha, c.alpha);
    EXPECT_TRUE(tally.Company("Beta Traders").vouchers.empty());
    // An empty list passes this loop, so it proves only that no booking named another company;
    // that the booking took place is shown by the comparison of alpha above.
    for (const auto& company : tally.BookedIn()) EXPECT_EQ(company, "Alpha & Sons");
  }
}

}  // namespace
}  // namespace tally
