// Workbooks in each format that is read: one workbook written by xlwt and
// saved by Gnumeric as .xls, .xlsx, .ods and .csv sends the same requests;
// formula results, error values, dates, large numbers, rich text; a sheet
// of 65,536 rows; .csv's own rules; files that are refused, in words.
#include <gtest/gtest.h>

#include "spreadsheet_push/cell_text.h"
#include "spreadsheet_push/compound_file_writer.h"
#include "spreadsheet_push/push_fixtures.h"
#include "spreadsheet_push/workbook.h"
#include "support/fixtures.h"

namespace tally {
namespace {

using test::Py;
using test::WriteCompoundFile;
using test::TempDir;

// The workbook of the tests, row 1 a header. Row 4's name is a formula that
// fails; row 9 is empty.
std::vector<std::vector<std::string>> Rows() {
  return {
      {Py("Name"), Py("Group"), Py("Unit")},
      {Py("Bolt"), Py("Hardware"), Py("Nos")},
      {"xlwt.Formula('\"Widget\"&\"x\"')", "xlwt.Formula('0.1+0.2')", "xlwt.Formula('1=1')"},
      {"xlwt.Formula('1/0')", Py("Tools"), Py("Nos")},
      {"12.5", "Fmt(123456789012345, '0')", "Fmt(1e20, '0')"},
      {"date(2024, 3, 1)", "dt(2024, 3, 1, 18, 30, 5)", "time(6, 15, 0)"},
      {Py("Line\nbreak"), Py("tab\there"), Py("Caf\xc3\xa9 \xe2\x82\xb9")},
      {"Rich('Bold', ' and plain')", "xlwt.Formula('\"Tools\"')", "xlwt.Formula('UPPER(\"kg\")')"},
      {},
      {Py("After the blank row"), Py("Group"), Py("Kg")},
  };
}

// What each cell of those rows gives, whatever the format.
const std::vector<std::vector<std::string>> kTexts = {
    {"Name", "Group", "Unit"},
    {"Bolt", "Hardware", "Nos"},
    {"Widgetx", "0.3", "TRUE"},
    {"#DIV/0!", "Tools", "Nos"},
    {"12.5", "123456789012345", "100000000000000000000"},
    {"01/03/2024", "01/03/2024 18:30:05", "06:15:00"},
    {"Line break", "tab here", "Caf\xc3\xa9 \xe2\x82\xb9"},
    {"Bold and plain", "Tools", "KG"},
    {"", "", ""},
    {"After the blank row", "Group", "Kg"},
};

struct Saved {
  const char* format;
  const char* type;  // for ConvertWorkbook
  const char* name;  // each with a name that says nothing of its format
};
const Saved kSaved[] = {
    {".xls", "Gnumeric_Excel:excel_biff8", "book-a.dat"},
    {".xlsx", "Gnumeric_Excel:xlsx2", "book-c.xls"},
    {".ods", "Gnumeric_OpenCalc:odf", "book-d.xlsx"},
    {".csv", "csv", "book-e.ods"},
};

// Expects the texts of kTexts of the workbook, and the error value of row 4.
void ExpectTheTexts(const std::filesystem::path& file, const std::string& format) {
  const Workbook sheet(file, 12, 4);
  for (std::size_t r = 0; r < kTexts.size(); ++r)
    for (std::size_t c = 0; c < 3; ++c)
      EXPECT_EQ(sheet.ValueText(static_cast<int>(r + 1), static_cast<int>(c + 1)), kTexts[r][c])
          << format << " row " << r + 1 << " column " << c + 1;
  EXPECT_TRUE(sheet.IsErrorValue(4, 1)) << format;
}

// The push of the workbook by the program to a Tally on loopback: what it
// printed and the requests Tally got. (The program, not PushWorkbook here:
// the workbook is read in a child process forked from a process with only
// one thread, not from this one beside the server's threads.)
struct Pushed {
  test::ProgramResult program;
  std::vector<std::string> bodies;
  std::string out;  // what it printed, with {url} for the Tally's URL
};
Pushed Push(const std::filesystem::path& file) {
  test::FakeTally tally;
  Pushed p;
  p.program = test::RunProgram({"push", file.string(), "--url", tally.url()});
  p.bodies = tally.bodies();
  p.out = p.program.out;
  for (auto at = p.out.find(tally.url()); at != std::string::npos; at = p.out.find(tally.url()))
    p.out.replace(at, tally.url().size(), "{url}");
  return p;
}

TEST(WorkbookFormats, OneWorkbookInEachFormatGivesTheSameCells) {
  TempDir dir;
  test::WriteWorkbook(dir / "written.xls", Rows());
  for (const auto& s : kSaved) {
    test::ConvertWorkbook(dir / "written.xls", dir / s.name, s.type);
    ExpectTheTexts(dir / s.name, s.format);
    const Workbook sheet(dir / s.name, 12, 4);
    EXPECT_FALSE(sheet.IsErrorValue(4, 2)) << s.format;
    EXPECT_EQ(sheet.ValueText(2, 4), "") << s.format << ": past the last column";
    EXPECT_EQ(sheet.ValueText(11, 1), "") << s.format << ": past the last row";
  }
}

TEST(WorkbookFormats, EachFormatSendsTheSameRequestsAndTheErrorRowIsAProblem) {
  TempDir dir;
  test::WriteWorkbook(dir / "written.xls", Rows());
  std::vector<std::string> first;
  std::string first_out;
  for (const auto& s : kSaved) {
    test::ConvertWorkbook(dir / "written.xls", dir / s.name, s.type);
    const auto [program, bodies, out] = Push(dir / s.name);
    // Each format prints the same, line for line.
    if (first_out.empty()) first_out = out;
    else EXPECT_EQ(out, first_out) << s.format << " prints other lines than " << kSaved[0].format;
    // Row 4 (#DIV/0!) is not sent and fails; rows 10 to 50 are empty.
    EXPECT_EQ(program.status, 1) << s.format << ": " << program.err;
    EXPECT_NE(program.out.find("Row 4 \"#DIV/0!\": FAILED: not sent: its name (column 1) is the error "
                               "value #DIV/0! of a formula; correct the formula in the workbook\n"),
              std::string::npos)
        << s.format << ": " << program.out;
    EXPECT_NE(program.out.find("Failed rows: 4\n"), std::string::npos) << s.format << ": " << program.out;
    ASSERT_EQ(bodies.size(), 7u) << s.format;
    EXPECT_NE(bodies[1].find("<NAME>Widgetx</NAME>\r\n<PARENT>0.3</PARENT>\r\n<BASEUNITS>TRUE</BASEUNITS>"),
              std::string::npos)
        << s.format << ": " << bodies[1];
    if (first.empty()) first = bodies;
    else EXPECT_EQ(bodies, first) << s.format << " sends other requests than " << kSaved[0].format;
  }
}

// A workbook in a folder named in Hindi, with the rupee sign, is read as
// the same workbook in a plain folder: on Windows each format's library
// opens the file by its UTF-16 name.
TEST(WorkbookFormats, AWorkbookInAFolderNamedInAnyScriptIsPushedAsAnyOther) {
  TempDir dir;
  const std::filesystem::path plain = dir / "plain", named = dir / "हिन्दी कंपनी ₹";
  std::filesystem::create_directory(plain);
  std::filesystem::create_directory(named);
  test::WriteWorkbook(dir / "written.xls", {{Py("Name"), Py("Group")}, {Py("Bolt"), Py("Hardware")}});
  for (const auto& s : kSaved) {
    const std::string name = "खाता" + std::string(s.format);
    test::ConvertWorkbook(dir / "written.xls", plain / name, s.type);
    std::filesystem::copy_file(plain / name, named / name);
    const auto expected = Push(plain / name);
    ASSERT_EQ(expected.program.status, 0) << s.format << ": " << expected.program.out << expected.program.err;
    const auto got = Push(named / name);
    EXPECT_EQ(got.program.status, 0) << s.format << ": " << got.program.out << got.program.err;
    EXPECT_EQ(got.bodies, expected.bodies) << s.format;
  }
}

// LibreOffice keeps no result for a formula that gives a text or a truth
// value when it writes .xls, so its workbook has those as plain cells; the
// formula of a number and the failing one stay formulas.
std::vector<std::vector<std::string>> RowsForLibreOffice() {
  auto rows = Rows();
  rows[2][0] = Py("Widgetx");
  rows[2][2] = Py("TRUE");
  rows[7][1] = Py("Tools");
  rows[7][2] = Py("KG");
  return rows;
}

TEST(WorkbookFormats, WorkbooksSavedByLibreOfficeGiveTheSameCellsAndRequests) {
  TempDir dir;
  test::WriteWorkbook(dir / "written.xls", RowsForLibreOffice());
  test::ConvertWorkbook(dir / "written.xls", dir / "gnumeric.xls", "Gnumeric_Excel:excel_biff8");
  const auto requests = [](const std::filesystem::path& file) {
    auto [program, bodies, out] = Push(file);
    EXPECT_EQ(program.status, 1) << file << ": " << program.err;  // row 4
    return bodies;
  };
  const auto expected = requests(dir / "gnumeric.xls");
  ASSERT_EQ(expected.size(), 7u);
  const struct {
    const char* filter;
    const char* extension;
  } saved[] = {{"Calc MS Excel 2007 XML", "xlsx"}, {"calc8", "ods"}, {"MS Excel 97", "xls"}};
  for (const auto& s : saved) {
    const auto file = test::SaveWithLibreOffice(dir / "gnumeric.xls", s.filter, s.extension);
    ExpectTheTexts(file, s.extension);
    EXPECT_EQ(requests(file), expected) << s.extension;
  }
}

// The rows after those read are only looked at, in the columns looked at:
// in every format the same rows hold data - not a row of blanks, nor one
// whose only cell is in a column not looked at - and the sheet's last row
// is counted past the last row looked at.
TEST(WorkbookFormats, TheRowsAfterThoseReadThatHoldDataAreTheSameInEachFormat) {
  TempDir dir;
  std::vector<std::vector<std::string>> rows;
  for (int r = 1; r <= 60; ++r) rows.push_back({Py("Item " + std::to_string(r)), Py("Group"), Py("Nos")});
  rows.resize(80);
  rows[70] = {"", "", Py("   ")};    // row 71: blanks
  rows[71] = {"", Py("Group"), ""};  // row 72
  rows[79] = {"", "", "", "", Py("far")};  // row 80: in column 5 only
  test::WriteWorkbook(dir / "written.xls", rows);
  for (const auto& s : kSaved) {
    test::ConvertWorkbook(dir / "written.xls", dir / s.name, s.type);
    const Workbook sheet(dir / s.name, 50, 3, 100, 3);
    std::vector<std::int32_t> expected;
    for (std::int32_t r = 51; r <= 60; ++r) expected.push_back(r);
    expected.push_back(72);
    EXPECT_EQ(sheet.rows_with_data(), expected) << s.format;
    EXPECT_EQ(sheet.sheet_rows(), 80u) << s.format;
    const Workbook fewer(dir / s.name, 50, 3, 55, 3);
    EXPECT_EQ(fewer.rows_with_data(), (std::vector<std::int32_t>{51, 52, 53, 54, 55})) << s.format;
    EXPECT_EQ(fewer.sheet_rows(), 80u) << s.format;
  }
}

// LibreOffice keeps 0 as the result of a formula that gives a text when it
// writes .xls: such a cell is not taken for the item's name "0".
TEST(WorkbookFormats, AFormulaWhoseStoredResultIsZeroIsNotSentAsAName) {
  TempDir dir;
  test::WriteWorkbook(dir / "written.xls", {{Py("Name"), Py("Group"), Py("Unit")},
                                            {"xlwt.Formula('\"Widget\"&\"x\"')", Py("Hardware"), Py("Nos")},
                                            {Py("Bolt"), Py("Hardware"), Py("Nos")}});
  test::ConvertWorkbook(dir / "written.xls", dir / "gnumeric.xls", "Gnumeric_Excel:excel_biff8");
  const auto file = test::SaveWithLibreOffice(dir / "gnumeric.xls", "MS Excel 97", "xls");
  test::FakeTally tally;
  const auto r = test::RunProgram({"push", file.string(), "--url", tally.url()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Row 2 \"0\": FAILED: not sent: its name (column 1) is a formula whose stored result is the number 0, "
            "which is what LibreOffice keeps of a formula that gives a text when it saves .xls; save the workbook "
            "as .xlsx or .ods, or type the text in place of the formula\n"
            "Row 3 \"Bolt\": created 1\n"
            "2 rows sent to " + tally.url() + ": 1 accepted, 1 failed. 47 empty rows skipped.\n"
            "Failed rows: 2\n");
  ASSERT_EQ(tally.bodies().size(), 1u);
  EXPECT_NE(tally.bodies()[0].find("<NAME>Bolt</NAME>"), std::string::npos);
}

// LibreOffice saving with a password: an .ods whose parts are encrypted (its
// manifest says how), an .xls whose records after FILEPASS are.
TEST(WorkbookFormats, WorkbooksSavedWithAPasswordSaySo) {
  TempDir dir;
  test::WriteWorkbook(dir / "items.xls", {{Py("Name"), Py("Group"), Py("Unit")}, {Py("Bolt"), Py("Hardware"), Py("Nos")}});
  for (const auto& [filter, extension] : {std::pair<std::string, std::string>{"calc8", "ods"}, {"MS Excel 97", "xls"}}) {
    const auto file = test::SaveWithPasswordByLibreOffice(dir / "items.xls", filter, extension);
    try {
      Workbook sheet(file);
      ADD_FAILURE() << extension << " was read";
    } catch (const WorkbookError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Cannot read the workbook " + file.string() + ": it is protected by a password: save it without one");
    }
  }
}

TEST(WorkbookFormats, ASheetOf65536RowsIsReadToItsLastRow) {
  TempDir dir;
  std::string script =
      "import sys, xlwt\n"
      "wb = xlwt.Workbook(encoding='utf-8')\n"
      "ws = wb.add_sheet('Items')\n"
      "for r in range(65536):\n"
      "  ws.write(r, 0, 'Item %d' % (r + 1)); ws.write(r, 1, 'Group'); ws.write(r, 2, r + 1)\n"
      "wb.save(sys.argv[1])\n";
  test::WriteFile(dir / "big.py", script);
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + (dir / "big.py").string() + "' '" + (dir / "big.xls").string() + "'").c_str()), 0);
  test::ConvertWorkbook(dir / "big.xls", dir / "big.xlsx", "Gnumeric_Excel:xlsx2");
  test::ConvertWorkbook(dir / "big.xls", dir / "big.ods", "Gnumeric_OpenCalc:odf");
  test::ConvertWorkbook(dir / "big.xls", dir / "big.csv", "csv");
  for (const char* name : {"big.xls", "big.xlsx", "big.ods", "big.csv"}) {
    const Workbook sheet(dir / name, 65536, 3);
    EXPECT_EQ(sheet.ValueText(1, 1), "Item 1") << name;
    EXPECT_EQ(sheet.ValueText(65536, 1), "Item 65536") << name;
    EXPECT_EQ(sheet.ValueText(65536, 3), "65536") << name;
    EXPECT_EQ(sheet.ValueText(65537, 1), "") << name;
  }
}

// The rule by which a number of .xlsx and .ods becomes text is the one by
// which FreeXL makes the text of the same number and format in an .xls.
TEST(CellText, ANumberIsShownByItsFormatAsFreeXlShowsIt) {
  const struct {
    double value;
    const char* code;
    const char* text;
  } cases[] = {
      {45352, "dd/mm/yyyy", "01/03/2024"},
      {45352.75, "dd/mm/yyyy hh:mm:ss", "01/03/2024 18:00:00"},
      {45352.75, "d-mmm-yy", "01/03/2024"},
      {45352.75, "mmm yyyy", "01/03/2024"},
      {0.25, "hh:mm", "06:00:00"},
      {12.345678, "mm:ss", "08:17:47"},
      {1.5, "[h]:mm:ss", "12:00:00"},
      {59, "dd/mm/yyyy", "28/02/1900"},
      {60, "dd/mm/yyyy", "29/02/1900"},
      {61, "dd/mm/yyyy", "01/03/1900"},
      {0.5, "dd/mm/yyyy", "01/01/1900"},
      {45352.75, "0.00", "45352.75"},
      {45352, "\"Day\" d", "45352"},
      {-3, "dd/mm/yyyy", "01/01/1900"},
      {123456789012345, "#,##0", "123456789012345"},
  };
  std::vector<std::string> row;
  for (const auto& c : cases) {
    char value[64];
    std::snprintf(value, sizeof value, "%.17g", c.value);
    row.push_back(std::string("Fmt(") + value + ", " + Py(c.code) + ")");
  }
  TempDir dir;
  test::WriteWorkbook(dir / "formats.xls", {row});
  const Workbook sheet(dir / "formats.xls", 1, static_cast<int>(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const std::string ours = cell_text::NumberText(c.value, cell_text::ShapeOfFormatCode(c.code));
    EXPECT_EQ(ours, c.text) << c.value << " as " << c.code;
    EXPECT_EQ(sheet.ValueText(1, static_cast<int>(i) + 1), ours) << c.value << " as " << c.code << " by FreeXL";
  }
  EXPECT_EQ(cell_text::NumberText(0, cell_text::Shape::kDate, cell_text::DateSystem::k1904), "01/01/1904");
  EXPECT_EQ(cell_text::NumberText(45352.75, cell_text::ShapeOfBuiltinFormat(22)), "01/03/2024 18:00:00");
}

Workbook CsvSheet(const TempDir& dir, const std::string& content) {
  test::WriteFile(dir / "sheet.csv", content);
  return Workbook(dir / "sheet.csv", 3, 4);
}

TEST(WorkbookFormats, CsvCellsBySeparatorQuotesAndLineEnds) {
  const struct {
    const char* what;
    std::string content;
    std::vector<std::string> row2;  // the cells of row 2
  } cases[] = {
      {"commas", "N,G,U\nBolt,Hardware,Nos\n", {"Bolt", "Hardware", "Nos", ""}},
      {"semicolons, a comma in a cell", "N;G;U\r\nBolt, hex;Hardware;Nos\r\n", {"Bolt, hex", "Hardware", "Nos", ""}},
      {"tabs", "N\tG\tU\nBolt\tHard;ware\tNos", {"Bolt", "Hard;ware", "Nos", ""}},
      {"a byte order mark", "\xEF\xBB\xBFN,G\nBolt,Hardware\n", {"Bolt", "Hardware", "", ""}},
      {"quotes, a doubled quote, a line break", "N,G\n\"Bolt, \"\"hex\"\"\",\"Hard\r\nware\"\n",
       {"Bolt, \"hex\"", "Hard ware", "", ""}},
      {"the last line without its end, CR alone", "N,G\rBolt,Nos", {"Bolt", "Nos", "", ""}},
      {"empty cells", "N,G,U,X\n,,Nos,\n", {"", "", "Nos", ""}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const Workbook sheet = CsvSheet(dir, c.content);
    for (int column = 1; column <= 4; ++column)
      EXPECT_EQ(sheet.ValueText(2, column), c.row2[static_cast<std::size_t>(column - 1)])
          << c.what << ", column " << column;
  }
  EXPECT_TRUE(CsvSheet(dir, "N\n#N/A\n").IsErrorValue(2, 1));
}


// A BIFF record: type, length, data.
std::string Record(std::uint16_t type, const std::string& data) {
  std::string r;
  r += static_cast<char>(type & 0xFF);
  r += static_cast<char>(type >> 8);
  r += static_cast<char>(data.size() & 0xFF);
  r += static_cast<char>(data.size() >> 8);
  return r + data;
}

// Copies a ZIP workbook with one of its parts replaced.
void WithPart(const std::filesystem::path& from, const std::filesystem::path& to, const std::string& part,
              const std::string& content) {
  test::WriteFile(to.string() + ".part", content);
  const std::string script =
      "import sys, zipfile\n"
      "src = zipfile.ZipFile(sys.argv[1]); dst = zipfile.ZipFile(sys.argv[2], 'w')\n"
      "for i in src.infolist():\n"
      "  dst.writestr(i, open(sys.argv[4], 'rb').read() if i.filename == sys.argv[3] else src.read(i.filename))\n"
      "dst.close()\n";
  test::WriteFile(to.string() + ".py", script);
  const std::string command = "/usr/bin/python3 '" + to.string() + ".py' '" + from.string() + "' '" + to.string() +
                              "' '" + part + "' '" + to.string() + ".part'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(WorkbookFormats, DamagedZipWorkbooksNameWhatIsWrong) {
  TempDir dir;
  test::WriteWorkbook(dir / "written.xls", Rows());
  test::ConvertWorkbook(dir / "written.xls", dir / "whole.xlsx", "Gnumeric_Excel:xlsx2");
  test::ConvertWorkbook(dir / "written.xls", dir / "whole.ods", "Gnumeric_OpenCalc:odf");
  const std::string xlsx = test::ReadFile(dir / "whole.xlsx");
  test::WriteFile(dir / "cut.xlsx", xlsx.substr(0, xlsx.size() / 2));
  WithPart(dir / "whole.xlsx", dir / "bad-sheet.xlsx", "xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\"><c r=");
  WithPart(dir / "whole.ods", dir / "bad-content.ods", "content.xml", "<office:document-content><table:table <");
  WithPart(dir / "whole.xlsx", dir / "no-workbook.xlsx", "[Content_Types].xml", "<Types/>");
  const struct {
    std::string file;
    std::string says;
  } cases[] = {
      {"cut.xlsx", "it is a damaged ZIP archive (cut short or broken"},
      {"bad-sheet.xlsx", "it is damaged: its xl/worksheets/sheet1.xml is not well-formed XML ("},
      {"bad-content.ods", "it is damaged: its content.xml is not well-formed XML ("},
  };
  for (const auto& c : cases) {
    const auto r = test::RunProgram({"push", (dir / c.file).string(), "--url", "http://127.0.0.1:9"});
    EXPECT_EQ(r.status, 1) << c.file;
    const std::string said = "tallyimport push: Cannot read the workbook " + (dir / c.file).string() + ": " + c.says;
    EXPECT_EQ(r.err.substr(0, said.size()), said) << r.err;
  }
}

// Text saved under a workbook's name is read as delimited text only when it
// is a table of the three columns pushed; anything else that is no workbook
// is refused with what it holds, whatever its name.
TEST(WorkbookFormats, AFileThatIsNoWorkbookIsRefusedWithWhatItHolds) {
  TempDir dir;
  test::WriteWorkbook(dir / "written.xls", Rows());
  test::ConvertWorkbook(dir / "written.xls", dir / "whole.xlsx", "Gnumeric_Excel:xlsx2");
  WithPart(dir / "whole.xlsx", dir / "no-workbook.xlsx", "[Content_Types].xml", "<Types/>");
  test::WriteFile(dir / "page.xls",
                  "<!DOCTYPE html>\n<html><body><table>\n<tr><td>Name</td><td>Group</td><td>Unit</td></tr>\n"
                  "<tr><td>Bolt</td><td>Hardware</td><td>Nos</td></tr>\n</table></body></html>\n");
  test::WriteFile(dir / "page.csv", "\xEF\xBB\xBF  <HTML>\n<TR><TD>Name,Group,Unit</TD></TR>\n");
  test::WriteFile(dir / "manual.xls", ".\\\" the manual page\n.TH TALLYIMPORT 1\n.SH NAME\ntallyimport, a, b\n");
  test::WriteFile(dir / "sheet.xls", "<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"/>\n");
  test::WriteFile(dir / "notabook.xlsx", "hello\n");
  test::WriteFile(dir / "short.ods", "Name,Group,Unit\nBolt,Hardware\n");
  test::WriteFile(dir / "blank.xls", "\n\n  \n");
  test::WriteFile(dir / "doc.pdf", std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\0stream", 32));
  test::WriteFile(dir / "doc.xls", std::string("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", 15));
  const struct {
    std::string file;
    std::string holds;
  } refused[] = {
      {"page.xls", "an HTML page"},
      {"page.csv", "an HTML page"},
      {"manual.xls", "a manual page (troff text)"},
      {"sheet.xls", "an XML document"},
      {"notabook.xlsx", "plain text"},
      {"short.ods", "plain text"},
      {"blank.xls", "plain text"},
      {"doc.pdf", "a PDF document"},
      {"doc.xls", "a PDF document"},
      {"no-workbook.xlsx", "a ZIP archive with no .xlsx or .ods workbook in it"},
  };
  for (const auto& c : refused) {
    const auto r = test::RunProgram({"push", (dir / c.file).string(), "--url", "http://127.0.0.1:9"});
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_EQ(r.out, "The push stopped before any row was sent.\n") << c.file;
    EXPECT_EQ(r.err, "tallyimport push: " + (dir / c.file).string() + " is not a workbook: it holds " + c.holds +
                         " (save it from the spreadsheet program as .xls, .xlsx, .ods or .csv)\n")
        << c.file;
  }
  // A table of three columns or more is read whatever the name says; under
  // .csv, as before, a row may be short.
  test::WriteFile(dir / "table.xls", "Name;Group;Unit;Rate\nBolt;Hardware;Nos;12\n\nNut;Hardware;Nos\n");
  test::WriteFile(dir / "short.csv", "Name,Group,Unit\nBolt,Hardware\n");
  for (const char* file : {"table.xls", "short.csv"}) {
    const Workbook sheet(dir / file);
    EXPECT_EQ(sheet.ValueText(2, 1), "Bolt") << file;
    EXPECT_EQ(sheet.ValueText(2, 2), "Hardware") << file;
  }
}

TEST(WorkbookFormats, FilesThatAreNotReadSayWhyInWords) {
  TempDir dir;
  test::WriteFile(dir / "import.pdf", std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\0stream", 32));
  test::WriteFile(dir / "empty.xls", "");
  test::WriteFile(dir / "utf16.csv", std::string("\xFF\xFEN\0,\0G\0", 8));
  test::WriteFile(dir / "latin1.csv", "Name,Group\nCaf\xE9,Hardware\n");
  std::filesystem::create_directory(dir / "folder.xls");
  // A ZIP archive that holds no workbook: the first bytes of one, and no
  // central directory.
  test::WriteFile(dir / "archive.xlsx", std::string("PK\x03\x04\x14\0\0\0\0\0", 10) + std::string(64, 'x'));
  // An .xlsx saved with a password is a compound file of its encrypted
  // package; an .xls with one has a FILEPASS record.
  WriteCompoundFile(dir / "locked.xlsx", {{"EncryptionInfo", std::string(64, '\x04')},
                                          {"EncryptedPackage", std::string(4096, '\x5A')}});
  const std::string bof = Record(0x0809, std::string("\x00\x06\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x06\x00\x00\x00", 16));
  WriteCompoundFile(dir / "locked.xls",
                    {{"Workbook", bof + Record(0x002F, std::string("\x01\x00\x01\x00\x01\x00", 6) + std::string(48, '\x11')) +
                                      Record(0x000A, "") + std::string(4096, '\0')}});
  // FreeXL, once it opens an .xls, holds room for every cell its sheets
  // declare and every text: a sheet of 6 KB whose one cell is IV65536, an
  // .xls larger than 10 MB, are refused before.
  test::WriteFile(dir / "sparse.py",
                  "import sys, xlwt\n"
                  "wb = xlwt.Workbook(encoding='utf-8'); ws = wb.add_sheet('Items')\n"
                  "ws.write(0, 0, 'Name'); ws.write(1, 0, 'Bolt'); ws.write(65535, 255, 'x')\n"
                  "wb.save(sys.argv[1])\n");
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + (dir / "sparse.py").string() + "' '" + (dir / "sparse.xls").string() + "'").c_str()), 0);
  WriteCompoundFile(dir / "large.xls", {{"Workbook", bof + std::string(11 << 20, '\0')}});
  const struct {
    std::string file;
    std::string says;
  } cases[] = {
      {"missing.xls", "No such file or directory"},
      {"empty.xls", "it is empty"},
      {"folder.xls", "it is a folder"},
      {"utf16.csv", "it is UTF-16 text: save it as CSV in UTF-8"},
      {"latin1.csv", "it is a text that is not UTF-8: save it as CSV in UTF-8"},
      {"archive.xlsx", "it is a damaged ZIP archive (cut short or broken"},
      {"locked.xlsx", "it is protected by a password: save it without one"},
      {"locked.xls", "it is protected by a password: save it without one"},
      {"sparse.xls", "its sheets are declared to hold more than 4 million cells, more than the .xls reader holds "
                     "(save it as .xlsx or .ods)"},
      {"large.xls", "it is an .xls of more than 10 MB, more than the .xls reader holds (save it as .xlsx or .ods, "
                    "which are read only as far as the push needs)"},
  };
  for (const auto& c : cases) {
    try {
      Workbook sheet(dir / c.file);
      ADD_FAILURE() << c.file << " was read";
    } catch (const WorkbookError& e) {
      const std::string said = "Cannot read the workbook " + (dir / c.file).string() + ": " + c.says;
      EXPECT_EQ(std::string(e.what()).substr(0, said.size()), said);
      EXPECT_EQ(std::string(e.what()).find("error -"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace tally
