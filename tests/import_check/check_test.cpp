#include <gtest/gtest.h>

#include "import_check/check.h"
#include "import_check/report.h"
#include "import_check/writing_check.h"
#include "support/fixtures.h"

namespace tally::check {
namespace {

using test::ReadFile;
using test::RunProgram;
using test::TempDir;
using test::TestData;

std::string Files(const std::string& name) { return TestData("import_check/files/" + name).string(); }

const std::string kHead =
    "<ENVELOPE>\r\n<HEADER>\r\n<TALLYREQUEST>Import Data</TALLYREQUEST>\r\n</HEADER>\r\n<BODY>\r\n"
    "<IMPORTDATA>\r\n<REQUESTDESC>\r\n<REPORTNAME>All Masters</REPORTNAME>\r\n</REQUESTDESC>\r\n"
    "<REQUESTDATA>\r\n";
const std::string kTail = "</REQUESTDATA>\r\n</IMPORTDATA>\r\n</BODY>\r\n</ENVELOPE>\r\n";

// A file's bytes handed to the check while it is written, a piece at a time,
// as a run's output file hands them over.
void HandOver(CheckWhileWriting& check, const std::filesystem::path& path, const std::string& bytes,
              std::size_t piece) {
  check.Open(path);
  for (std::size_t at = 0; at < bytes.size(); at += piece) check.Read(std::string_view(bytes).substr(at, piece));
}

// A reference XML does not define makes the file malformed, in a message
// or in the envelope, in a text or an attribute; "&" means itself only in a
// comment, a CDATA section or a processing instruction, and a character
// reference is the parser's to read.
TEST(CheckCommand, AReferenceXmlDoesNotDefineIsMalformed) {
  const auto message = [](const std::string& ledger) {
    return kHead + "<TALLYMESSAGE>\r\n" + ledger + "\r\n</TALLYMESSAGE>\r\n" + kTail;
  };
  const struct {
    std::string text;
    int status;
    std::string out, err;  // FILE for the file's path
  } cases[] = {
      {message("<LEDGER NAME=\"Sundry\">\r\n<NAME>&ext;Sundry</NAME>\r\n</LEDGER>"), 2, "",
       "tallyimport check: FILE: not XML: the entity &ext; is not defined (XML defines only &amp; &lt; &gt; "
       "&quot; &apos;) at line 13\n"},
      {message("<LEDGER NAME=\"A &ext; B\"/>"), 2, "",
       "tallyimport check: FILE: not XML: the entity &ext; is not defined (XML defines only &amp; &lt; &gt; "
       "&quot; &apos;) at line 12\n"},
      {message("<LEDGER NAME=\"Nuts & Bolts\"/>"), 2, "",
       "tallyimport check: FILE: not XML: an \"&\" that begins no entity or character reference (write it as "
       "&amp;) at line 12\n"},
      {message("<LEDGER NAME=\"A\"><ADDRESS>&#;</ADDRESS></LEDGER>"), 2, "",
       "tallyimport check: FILE: not XML: an \"&#\" that begins no character reference at line 12\n"},
      {[&] {
         std::string t = message("<LEDGER NAME=\"A\"/>");
         t.replace(t.find("All Masters"), 11, "All &ext; Masters");
         return t;
       }(),
       2, "",
       "tallyimport check: FILE: not XML: the entity &ext; is not defined (XML defines only &amp; &lt; &gt; "
       "&quot; &apos;) at line 8\n"},
      {message("<LEDGER NAME=\"A &amp; B&#4;\"><!-- & --><ADDRESS><![CDATA[ &ext; ]]></ADDRESS><?pi & ?></LEDGER>"), 0,
       "Checked FILE (1 master, 0 vouchers).\n\nSummary:\n"
       "  Vouchers that do not balance                               0\n"
       "  Names no master creates and Tally does not predefine       0\n"
       "  Masters whose names Tally takes as one                     0\n"
       "  GSTINs that are not valid                                  0\n"
       "  Empty names and incomplete vouchers                        0\n"
       "No problems: Tally would take these files as they are.\n",
       ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    test::WriteFile(dir / "Master.xml", c.text);
    const auto r = RunProgram({"check", "--master", (dir / "Master.xml").string()});
    const auto with_file = [&](std::string text) {
      if (const auto at = text.find("FILE"); at != std::string::npos) text.replace(at, 4, (dir / "Master.xml").string());
      return text;
    };
    EXPECT_EQ(r.status, c.status) << c.text;
    EXPECT_EQ(r.out, with_file(c.out)) << c.text;
    EXPECT_EQ(r.err, with_file(c.err)) << c.text;
  }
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

// The check of a file while it is written gives the report of the same
// file read from the disk, whatever pieces it is handed in; with files read
// before it (Master.xml beside a day-book), of them all together.
TEST(CheckWhileWriting, GivesTheReportOfTheFileReadFromTheDisk) {
  const std::string masters = TestData("exports/golden/Master.xml").string(),
                    vouchers = TestData("exports/golden/Transaction.xml").string();
  const struct {
    Rules rules;
    std::vector<std::filesystem::path> first;
    std::filesystem::path written;
  } cases[] = {
      {Rules::OwnFile(), {}, masters},
      {Rules::OwnFile(), {}, vouchers},
      {Rules::All(), {masters}, vouchers},
      {Rules::All(), {Files("problems-Master.xml")}, Files("problems-Transaction.xml")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written.string());
    Check read(c.rules);
    for (const auto& f : c.first) read.Scan(f);
    read.Scan(c.written);
    const CheckReport expected = read.Finish();
    EXPECT_FALSE(expected.Clean());
    std::ostringstream want;
    PrintCheckReport(want, expected);
    const std::string bytes = ReadFile(c.written);
    for (const std::size_t piece : {std::size_t{7}, std::size_t{4093}, bytes.size()}) {
      CheckWhileWriting check(c.rules, c.first);
      HandOver(check, c.written, bytes, piece);
      std::ostringstream got;
      PrintCheckReport(got, check.Finish());
      EXPECT_EQ(got.str(), want.str()) << "in pieces of " << piece;
    }
  }
  // Given up before its end (the run failed), it ends without a report.
  CheckWhileWriting given_up(Rules::OwnFile(), {masters});
  HandOver(given_up, vouchers, ReadFile(vouchers).substr(0, 1000), 100);
}

TEST(CheckImportFiles, HandWrittenFilesHoldEachProblemOnce) {
  // Named without a folder, so that the report reads the same wherever the tests run.
  const ImportFile masters = ParseImportFile(ReadFile(Files("problems-Master.xml")), "problems-Master.xml");
  const ImportFile vouchers =
      ParseImportFile(ReadFile(Files("problems-Transaction.xml")), "problems-Transaction.xml");
  const CheckReport report = CheckImportFiles({&masters, &vouchers});
  std::ostringstream out;
  PrintCheckReport(out, report);
  test::ExpectSameAsGolden(out.str(), "import_check/golden/problems-report.txt");

  // What the transaction file answers alone: not whether its names exist.
  const CheckReport own = CheckImportFiles({&vouchers}, Rules::OwnFile());
  EXPECT_EQ(own.Count(ProblemKind::kUnbalanced), 1u);
  EXPECT_EQ(own.Count(ProblemKind::kUnknownName), 0u);
  EXPECT_EQ(own.Count(ProblemKind::kGstin), 1u);
  EXPECT_EQ(own.Count(ProblemKind::kIncomplete), 3u);
}

TEST(CheckImportFiles, CleanFilesCheckClean) {
  const ImportFile masters = ReadImportFile(Files("clean-Master.xml"));
  const ImportFile vouchers = ReadImportFile(Files("clean-Transaction.xml"));
  const CheckReport report = CheckImportFiles({&masters, &vouchers});
  for (const auto& p : report.problems) ADD_FAILURE() << p.subject << ": " << p.detail;
  // Without the master file, the names the vouchers use are unknown but for Cash.
  const CheckReport alone = CheckImportFiles({&vouchers});
  EXPECT_EQ(alone.Count(ProblemKind::kUnknownName), 5u);  // party, CGST, Discount, item, Sales
  EXPECT_EQ(alone.problems.size(), 5u);
}

// The check command's exit statuses and defaults, whole: tests/app/cases/check-*.case.

}  // namespace
}  // namespace tally::check
