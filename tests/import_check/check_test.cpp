#include <gtest/gtest.h>

#include "import_check/check.h"
#include "import_check/report.h"
#include "import_check/writing_check.h"
#include "support/fixtures.h"

namespace tally::check {

using import_file::ImportFile;
using import_file::ParseImportFile;
using import_file::ReadImportFile;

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
