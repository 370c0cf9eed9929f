// Workbooks made to exhaust the push: a cell longer than any name, in each
// format that can hold one; a ZIP workbook that inflates past what any workbook of items
// does. Each is made here, never kept. (Their peak memory is measured by
// bench/workbook_bench.py.)
#include <gtest/gtest.h>

#include "spreadsheet_push/push_fixtures.h"
#include "support/fixtures.h"

namespace tally {
namespace {

using test::Py;
using test::TempDir;

// Row 2's name is 30,000 rupee signs: 90,000 bytes of UTF-8, longer than
// any cell is kept. (Not as .xls: an .xls holds no text longer than 32,767
// characters, and FreeXL reads none of some 20,000.)
TEST(WorkbookBounds, ACellLongerThanAnyNameIsNotSentInAnyFormat) {
  TempDir dir;
  test::WriteWorkbook(dir / "long.xls", {{Py("Name"), Py("Group"), Py("Unit")},
                                         {"u'\\u20b9' * 30000", Py("Hardware"), Py("Nos")},
                                         {Py("Bolt"), Py("Hardware"), Py("Nos")}});
  test::ConvertWorkbook(dir / "long.xls", dir / "long.xlsx", "Gnumeric_Excel:xlsx2");
  test::ConvertWorkbook(dir / "long.xls", dir / "long.ods", "Gnumeric_OpenCalc:odf");
  test::ConvertWorkbook(dir / "long.xls", dir / "long.csv", "csv");
  for (const char* name : {"long.xlsx", "long.ods", "long.csv"}) {
    test::FakeTally tally;
    const auto r = test::RunProgram({"push", (dir / name).string(), "--url", tally.url()});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.out,
              "Row 2: the name (column 1) is longer than 65536 bytes, longer than any name Tally keeps; not "
              "sent: shorten it in the workbook\n"
              "Row 3 \"Bolt\": created 1\n"
              "2 rows sent to " + tally.url() + ": 1 accepted, 1 failed. 47 empty rows skipped.\n"
              "Failed rows: 2\n")
        << name;
    EXPECT_EQ(r.err, "") << name;
    ASSERT_EQ(tally.bodies().size(), 1u) << name;
    EXPECT_NE(tally.bodies()[0].find("<NAME>Bolt</NAME>"), std::string::npos) << name;
  }
}

// An .xlsx whose sheet, after two rows of items, goes on with the same row
// until it inflates to 201 MB (a file of some 200 KB).
TEST(WorkbookBounds, AWorkbookThatInflatesPastTheBoundIsRefusedUnread) {
  TempDir dir;
  test::WriteWorkbook(dir / "items.xls", {{Py("Name"), Py("Group"), Py("Unit")}, {Py("Bolt"), Py("Hardware"), Py("Nos")}});
  test::ConvertWorkbook(dir / "items.xls", dir / "items.xlsx", "Gnumeric_Excel:xlsx2");
  const std::string script =
      "import sys, zipfile\n"
      "src = zipfile.ZipFile(sys.argv[1])\n"
      "dst = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED, compresslevel=1)\n"
      "for i in src.infolist():\n"
      "  if i.filename != 'xl/worksheets/sheet1.xml':\n"
      "    dst.writestr(i, src.read(i.filename)); continue\n"
      "  xml = src.read(i.filename).decode()\n"
      "  at = xml.index('</sheetData>')\n"
      "  row = '<row><c t=\"inlineStr\"><is><t>Nut</t></is></c></row>'\n"
      "  with dst.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as part:\n"
      "    part.write(xml[:at].encode())\n"
      "    block = (row * (1048576 // len(row))).encode()\n"
      "    for _ in range(201): part.write(block)\n"
      "    part.write(xml[at:].encode())\n"
      "dst.close()\n";
  test::WriteFile(dir / "bomb.py", script);
  const std::string command = "/usr/bin/python3 '" + (dir / "bomb.py").string() + "' '" + (dir / "items.xlsx").string() +
                              "' '" + (dir / "bomb.xlsx").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ASSERT_LT(std::filesystem::file_size(dir / "bomb.xlsx"), 2u << 20);
  test::FakeTally tally;
  const auto r = test::RunProgram({"push", (dir / "bomb.xlsx").string(), "--url", tally.url()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tallyimport push: Cannot read the workbook " + (dir / "bomb.xlsx").string() +
                       ": the workbook inflates to more than 200 MB; it is not a workbook this program reads\n");
  EXPECT_EQ(r.out, "The push stopped before any row was sent.\n");
  EXPECT_TRUE(tally.bodies().empty());
}

}  // namespace
}  // namespace tally
