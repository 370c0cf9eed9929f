#include <gtest/gtest.h>

#include <algorithm>

#include "import_check/check.h"
#include "import_check/report.h"
#include "import_check/writing_check.h"
#include "import_file/import_file.h"
#include "support/fixtures.h"

// The reader's answers, compared where it says so with the check's, which
// reads through it.
namespace tally::import_file {
namespace {

using check::Check;
using check::CheckImportFiles;
using check::CheckReport;
using check::CheckWhileWriting;
using check::FileKind;
using check::FinishWrittenFileCheck;
using check::Rules;
using check::WrittenFileCheck;
using test::TempDir;
using test::TestData;

const std::string kHead =
    "<ENVELOPE>\r\n<HEADER>\r\n<TALLYREQUEST>Import Data</TALLYREQUEST>\r\n</HEADER>\r\n<BODY>\r\n"
    "<IMPORTDATA>\r\n<REQUESTDESC>\r\n<REPORTNAME>All Masters</REPORTNAME>\r\n</REQUESTDESC>\r\n"
    "<REQUESTDATA>\r\n";
const std::string kTail = "</REQUESTDATA>\r\n</IMPORTDATA>\r\n</BODY>\r\n</ENVELOPE>\r\n";

std::string Golden() { return TestData("exports/golden/Transaction.xml").string(); }

// A file's bytes handed to the check while it is written, a piece at a time,
// as a run's output file hands them over.
void HandOver(CheckWhileWriting& check, const std::filesystem::path& path, const std::string& bytes,
              std::size_t piece) {
  check.Open(path);
  for (std::size_t at = 0; at < bytes.size(); at += piece) check.Read(std::string_view(bytes).substr(at, piece));
}

TEST(ReadImportFile, RefusesWhatIsNotATallyImportFile) {
  const struct {
    std::string text, says;
  } cases[] = {
      {"", "not XML: No document element found at line 1"},
      {"plain words", "not XML"},
      {"<ROOT/>", "not a Tally import file: it holds <ROOT>, not <ENVELOPE>"},
      {"<ENVELOPE><HEADER><TALLYREQUEST>Export Data</TALLYREQUEST></HEADER><BODY/></ENVELOPE>",
       "its HEADER asks for \"Export Data\", not for an import"},
      {"<ENVELOPE><HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY/></ENVELOPE>",
       "it has no BODY/IMPORTDATA/REQUESTDATA"},
      {kHead + kTail + "<TALLYMESSAGE/>", "1 TALLYMESSAGE elements stand outside its REQUESTDATA"},
      {kHead + "<TALLYMESSAGE><LEDGER NAME=\"A\"></LEDGER>\r\n" + kTail,
       "the TALLYMESSAGE at line 11 is not closed"},
      {kHead + "<TALLYMESSAGE>\r\n<LEDGER NAME=\"A\"><PARENT>x</LEDGER>\r\n</TALLYMESSAGE>\r\n" + kTail,
       "not XML: Start-end tags mismatch at line 12"},
      {kHead + kTail.substr(0, kTail.size() - 13), "not XML"},  // cut short
      // A document type declaration, whatever it declares and wherever it
      // would be used.
      {"<!DOCTYPE ENVELOPE>\r\n" + kHead + kTail, "it has a document type declaration"},
      {"<?xml version=\"1.0\"?>\r\n<!DOCTYPE ENVELOPE [<!ENTITY x \"Cash\">]>\r\n" + kHead +
           "<TALLYMESSAGE><LEDGER NAME=\"&x;\"/></TALLYMESSAGE>\r\n" + kTail,
       "it has a document type declaration"},
      {"<!DOCTYPE ENVELOPE [<!ENTITY m \"<TALLYMESSAGE><LEDGER NAME='A'/></TALLYMESSAGE>\">]>" +
           kHead + "&m;\r\n" + kTail,
       "it has a document type declaration"},
  };
  for (const auto& c : cases) {
    std::string says;
    try {
      ParseImportFile(c.text, "Master.xml");
      ADD_FAILURE() << "taken: " << c.text;
    } catch (const NotAnImportFile& e) {
      says = e.what();
      EXPECT_NE(says.find(c.says), std::string::npos) << says;
    }
    // Checked while it is written, the file is refused in the same words,
    // and the run says that it could not be checked.
    CheckWhileWriting check(Rules::OwnFile());
    HandOver(check, "Master.xml", c.text, 5);
    const WrittenFileCheck written = FinishWrittenFileCheck(check, "Master.xml", FileKind::kMasters);
    EXPECT_FALSE(written.clean);
    EXPECT_EQ(written.lines, std::vector<std::string>{"Could not check Master.xml: " + says});
  }
  // A file with no message is an import file, of nothing; so is a request envelope.
  EXPECT_TRUE(ParseImportFile(kHead + kTail, "x").messages.empty());
  const auto request = ParseImportFile(
      "<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Import</TALLYREQUEST><TYPE>Data</TYPE>"
      "</HEADER><BODY><DESC/><DATA><TALLYMESSAGE><STOCKITEM NAME=\"Bolt\"/></TALLYMESSAGE></DATA>"
      "</BODY></ENVELOPE>",
      "x");
  EXPECT_EQ(request.masters.size(), 1u);
}

TEST(ReadImportFile, TakesTallysMarkersAndUtf16) {
  const std::string text =
      kHead +
      "<TALLYMESSAGE xmlns:UDF=\"TallyUDF\">\r\n<STOCKITEM NAME=\"Bolt &#8377;\" RESERVEDNAME=\"\">\r\n"
      "<PARENT>&#4; Primary</PARENT>\r\n<BASEUNITS>&#4; Not Applicable</BASEUNITS>\r\n"
      "</STOCKITEM>\r\n</TALLYMESSAGE>\r\n" +
      kTail;
  std::string utf16 = "\xFF\xFE";
  for (const char c : text) utf16 += std::string{c, '\0'};
  for (const std::string& bytes : {text, utf16}) {
    const ImportFile f = ParseImportFile(bytes, "Master.xml");
    ASSERT_EQ(f.masters.size(), 1u);
    const Master& m = f.masters[0];
    EXPECT_EQ(m.name.text, "Bolt \xE2\x82\xB9");
    EXPECT_EQ(m.line, 12);
    ASSERT_EQ(m.references.size(), 2u);
    EXPECT_EQ(m.references[0].name.text, "Primary");
    EXPECT_TRUE(m.references[0].name.reserved);
    EXPECT_EQ(m.references[1].line, 14);
    EXPECT_TRUE(CheckImportFiles({&f}).Clean());
  }
}

// A UTF-16 file is read as it comes, in pieces of any size: a code unit or
// a surrogate pair split between two pieces (or the first blocks of a file
// read from the disk) is put together again, and a lone surrogate becomes
// U+FFFD.
TEST(ScanImportFile, AUtf16FileInPiecesOfAnySize) {
  class Names final : public ImportSink {
   public:
    void OnMaster(Master&& m) override { names.push_back(m.name.text); }
    void OnVoucher(Voucher&&) override {}
    std::vector<std::string> names;
  };
  const auto ascii = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
  const auto item = [&](const std::u16string& name) {
    return u"<TALLYMESSAGE>\r\n<STOCKITEM NAME=\"" + name + u"\"/>\r\n</TALLYMESSAGE>\r\n";
  };
  const std::u16string lone = u"Lone " + std::u16string(1, char16_t{0xD800}) + u"x";
  const std::u16string before = ascii(kHead) + item(u"Nut \u20B9");
  const std::u16string after = item(u"Bolt \U0001D11E") + item(lone) + ascii(kTail);
  const std::vector<std::string> expected = {"Nut \xE2\x82\xB9", "Bolt \xF0\x9D\x84\x9E",
                                             "Lone \xEF\xBF\xBDx"};
  // The pair of the clef starts 2 bytes before the first megabyte's end.
  const std::size_t head_units = before.size() + after.find(char16_t{0xD834});
  const std::size_t pad = ((1u << 20) - 2 - (2 + 2 * head_units)) / 2;
  const std::u16string text = before + std::u16string(pad, u' ') + after;
  for (const bool little : {true, false}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t u : text) {
      const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
      bytes += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    ASSERT_EQ(static_cast<unsigned char>(bytes[(1u << 20) - 2]), little ? 0x34 : 0xD8);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4093}}) {
      Names got;
      ImportScanner scanner("Master.xml", got);
      for (std::size_t at = 0; at < bytes.size(); at += piece)
        scanner.Feed(std::string_view(bytes).substr(at, piece));
      scanner.Finish();
      EXPECT_EQ(got.names, expected) << "in pieces of " << piece;
    }
    TempDir dir;
    test::WriteFile(dir / "Master.xml", bytes);
    Names scanned;
    ScanImportFile(dir / "Master.xml", scanned);
    EXPECT_EQ(scanned.names, expected);
    EXPECT_EQ(ParseImportFile(bytes, "Master.xml").masters.size(), 3u);
  }
}

TEST(ScanImportFile, ReadsBlockByBlockWhatTheWholeFileHolds) {
  // Some 2 MB of receipts, every 500th one a rupee short; the file is read
  // a megabyte at a time, and a block ends inside a message's opening tag.
  const auto receipt = [](int n) {
    const std::string credit = n % 500 == 0 ? "99" : "100";
    return "<TALLYMESSAGE xmlns:UDF=\"TallyUDF\">\r\n<VOUCHER VCHTYPE=\"Receipt\" Action=\"Create\">\r\n"
           "<DATE>20260401</DATE>\r\n<VOUCHERNUMBER>R-" + std::to_string(n) + "</VOUCHERNUMBER>\r\n"
           "<ALLLEDGERENTRIES.LIST>\r\n<LEDGERNAME>Cash</LEDGERNAME>\r\n<AMOUNT>-100</AMOUNT>\r\n"
           "</ALLLEDGERENTRIES.LIST>\r\n<ALLLEDGERENTRIES.LIST>\r\n<LEDGERNAME>Cash</LEDGERNAME>\r\n"
           "<AMOUNT>" + credit + "</AMOUNT>\r\n</ALLLEDGERENTRIES.LIST>\r\n</VOUCHER>\r\n</TALLYMESSAGE>\r\n";
  };
  std::string text = kHead;
  for (int n = 1; n <= 9000; ++n) {
    if (text.size() < (1u << 20) && text.size() + receipt(n).size() > (1u << 20) - 5)
      text.append((1u << 20) - 5 - text.size(), ' ');
    text += receipt(n);
  }
  text += kTail;
  ASSERT_EQ(text.compare((1u << 20) - 5, 13, "<TALLYMESSAGE"), 0);
  TempDir dir;
  test::WriteFile(dir / "Transaction.xml", text);

  Check whole;
  whole.Add(ReadImportFile(dir / "Transaction.xml"));
  Check scanned;
  scanned.Scan(dir / "Transaction.xml");
  const CheckReport a = whole.Finish(), b = scanned.Finish();
  EXPECT_EQ(b.vouchers, 9000u);
  ASSERT_EQ(b.problems.size(), 18u);
  for (std::size_t i = 0; i < a.problems.size(); ++i) {
    EXPECT_EQ(a.problems[i].subject, b.problems[i].subject);
    EXPECT_EQ(a.problems[i].detail, b.problems[i].detail);
  }
  const int line_of_9000 = 10 + 8999 * 14 + 2;  // its VOUCHER: 10 envelope lines, 8999 messages of 14
  EXPECT_EQ(b.problems.back().subject, "Receipt R-9000 of 01-04-2026 (Transaction.xml line " +
                                           std::to_string(line_of_9000) + ")");

  // A fault after the messages is placed on its line of the file: the
  // closing tag that does not match, after the stray one.
  text.insert(text.size() - kTail.size(), "<STRAY>\r\n");
  test::WriteFile(dir / "Transaction.xml", text);
  try {
    Check c;
    c.Scan(dir / "Transaction.xml");
    ADD_FAILURE() << "taken";
  } catch (const NotAnImportFile& e) {
    EXPECT_NE(std::string(e.what()).find("not XML: Start-end tags mismatch at line " +
                                         std::to_string(10 + 9000 * 14 + 2)),
              std::string::npos)
        << e.what();
  }
}

// The batches read from the file again give what one reading of the whole
// file gives: every message once, in order, with its lines, its masters and
// vouchers, and one batch of them all is the file itself.
TEST(MessageBatches, ReadTheWholeFileABatchAtATime) {
  const ImportFile whole = ReadImportFile(Golden());
  const std::size_t n = whole.messages.size();
  for (const std::size_t size : {std::size_t{1}, std::size_t{3}, n, n + 5}) {
    MessageBatches batches(Golden(), size);
    EXPECT_EQ(batches.messages(), n);
    EXPECT_EQ(batches.batches(), (n + size - 1) / size);
    std::vector<FileMessage> batch;
    std::size_t seen = 0, vouchers = 0, read = 0;
    while (batches.Next(batch)) {
      ++read;
      EXPECT_LE(batch.size(), size);
      for (const auto& m : batch) {
        ASSERT_EQ(m.index, seen) << size;
        const auto& span = whole.messages[seen];
        EXPECT_EQ(m.text, whole.text.substr(span.begin, span.end - span.begin));
        const int first = 1 + static_cast<int>(std::count(whole.text.begin(),
                                                          whole.text.begin() + static_cast<std::ptrdiff_t>(span.begin), '\n'));
        EXPECT_EQ(m.first_line, first);
        EXPECT_EQ(m.last_line, first + static_cast<int>(std::count(m.text.begin(), m.text.end(), '\n')));
        for (const auto& v : m.vouchers) {
          EXPECT_EQ(v.line, whole.vouchers[vouchers].line);
          EXPECT_EQ(VoucherLabel(v), VoucherLabel(whole.vouchers[vouchers++]));
        }
        ++seen;
      }
      if (size >= n) {
        EXPECT_EQ(batches.Body(batch), whole.text);
      }
    }
    EXPECT_EQ(seen, n);
    EXPECT_EQ(vouchers, whole.vouchers.size());
    EXPECT_EQ(read, batches.batches());
  }
}

// The company stands where the envelope's form has Tally read it, in the
// file's own case of tags, added with what holds it where the file has
// none; the rest of the file is sent as it is.
TEST(MessageBatches, NameTheCompanyWhereTheFormHasIt) {
  const std::string message = "<TALLYMESSAGE><LEDGER NAME=\"Cash\"/></TALLYMESSAGE>";
  const std::string import_data = "<ENVELOPE><HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA>";
  const std::string version1 =
      "<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Import</TALLYREQUEST><TYPE>Data</TYPE><ID>All Masters</ID>"
      "</HEADER><BODY>";
  const std::string data_end = "</REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>";
  const std::string v1_end = "</DATA></BODY></ENVELOPE>";
  const std::string named = "<SVCURRENTCOMPANY>A &amp; B</SVCURRENTCOMPANY>";
  const struct {
    std::string before, after;  // the file around its message
    std::string named_before, named_after;
  } cases[] = {
      {import_data + "<REQUESTDESC><REPORTNAME>All Masters</REPORTNAME><STATICVARIABLES><SVCURRENTCOMPANY>##"
                     "</SVCURRENTCOMPANY></STATICVARIABLES></REQUESTDESC><REQUESTDATA>",
       data_end,
       import_data + "<REQUESTDESC><REPORTNAME>All Masters</REPORTNAME><STATICVARIABLES>" + named +
           "</STATICVARIABLES></REQUESTDESC><REQUESTDATA>",
       data_end},
      {import_data + "<REQUESTDESC><REPORTNAME>All Masters</REPORTNAME><STATICVARIABLES><SVCURRENTCOMPANY/>"
                     "</STATICVARIABLES></REQUESTDESC><REQUESTDATA>",
       data_end,
       import_data + "<REQUESTDESC><REPORTNAME>All Masters</REPORTNAME><STATICVARIABLES>" + named +
           "</STATICVARIABLES></REQUESTDESC><REQUESTDATA>",
       data_end},
      {import_data + "<REQUESTDESC><REPORTNAME>All Masters</REPORTNAME><STATICVARIABLES/></REQUESTDESC><REQUESTDATA>",
       data_end,
       import_data + "<REQUESTDESC><REPORTNAME>All Masters</REPORTNAME><STATICVARIABLES>" + named +
           "</STATICVARIABLES></REQUESTDESC><REQUESTDATA>",
       data_end},
      {version1 + "<Desc><StaticVariables><SVCurrentCompany>Other</SVCurrentCompany><SVEXPORTFORMAT>x"
                  "</SVEXPORTFORMAT></StaticVariables></Desc><DATA>",
       v1_end,
       version1 + "<Desc><StaticVariables><SVCurrentCompany>A &amp; B</SVCurrentCompany><SVEXPORTFORMAT>x"
                  "</SVEXPORTFORMAT></StaticVariables></Desc><DATA>",
       v1_end},
      {version1 + "<DESC><STATICVARIABLES><SVEXPORTFORMAT>x</SVEXPORTFORMAT></STATICVARIABLES></DESC><DATA>", v1_end,
       version1 + "<DESC><STATICVARIABLES>" + named + "<SVEXPORTFORMAT>x</SVEXPORTFORMAT></STATICVARIABLES></DESC><DATA>",
       v1_end},
      {version1 + "<DESC></DESC><DATA>", v1_end,
       version1 + "<DESC><STATICVARIABLES>" + named + "</STATICVARIABLES></DESC><DATA>", v1_end},
      {version1 + "<DESC/><DATA>", v1_end,
       version1 + "<DESC><STATICVARIABLES>" + named + "</STATICVARIABLES></DESC><DATA>", v1_end},
      {version1 + "\r\n<DATA>", v1_end,
       version1 + "\r\n<DESC><STATICVARIABLES>" + named + "</STATICVARIABLES></DESC><DATA>", v1_end},
      // After the messages, the DESC is named there.
      {version1 + "<DATA>", "</DATA><DESC></DESC></BODY></ENVELOPE>", version1 + "<DATA>",
       "</DATA><DESC><STATICVARIABLES>" + named + "</STATICVARIABLES></DESC></BODY></ENVELOPE>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before + message + c.after);
    test::TempDir dir;
    test::WriteFile(dir / "Master.xml", c.before + message + c.after);
    MessageBatches batches(dir / "Master.xml", 10);
    EXPECT_EQ(batches.envelope().no_company_place, "");
    std::vector<FileMessage> batch;
    ASSERT_TRUE(batches.Next(batch));
    EXPECT_EQ(batches.Body(batch), c.before + message + c.after);
    batches.NameCompany("A & B");
    EXPECT_EQ(batches.Body(batch), c.named_before + message + c.named_after);
  }
}

}  // namespace
}  // namespace tally::import_file
