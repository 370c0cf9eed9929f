/*
 * Checks the way from a workbook's cells to the XML requests built from them. The tests write
 * small files into a temporary folder, open them as a Workbook and compare three things with exact
 * text: a cell's escaped text, the message of a file that cannot be read, and the stock item or
 * ledger request of one row. Rows and columns count from 1 and row 1 is a header, so the data
 * begins at row 2.
 */
#include <gtest/gtest.h>

#include "spreadsheet_push/push_fixtures.h"
#include "spreadsheet_push/requests.h"
#include "support/fixtures.h"
#include "tally_link/request_envelope.h"

namespace tally {
namespace {

using test::Py;
using test::TempDir;
using test::WriteWorkbook;

TEST(Workbook, CellTextsAsTheyGoIntoARequest) {
  const struct {
    const char* what;
    // A bare 12 makes a number cell, while Py("12") would make a text cell.
    std::string cell;  // a Python expression for xlwt
    // The text is trimmed and already escaped. An ampersand is escaped even where it begins an
    // entity, so the cell &amp; gives &amp;amp;. A character outside ASCII becomes a decimal
    // reference: the rupee sign, U+20B9, gives &#8377;.
    std::string text;
  } cases[] = {
      {"blanks around a text", Py("  Hex Bolt  "), "Hex Bolt"},
      {"only blanks", Py("   "), ""},
      {"empty cell", "", ""},
      {"XML's own characters", Py("A & B <C> \"D\""), "A &amp; B &lt;C&gt; &quot;D&quot;"},
      {"an entity already", Py("&amp;"), "&amp;amp;"},
      {"outside ASCII", Py("Zo\xc3\xab \xe2\x82\xb9"), "Zo&#235; &#8377;"},
      {"whole number", "12", "12"},
      {"fraction", "12.5", "12.5"},
      {"negative", "-0.25", "-0.25"},
      {"whole float", "1234567.0", "1234567"},
      {"large", "123456789012.0", "123456789012"},
      {"date", "date(2024, 3, 1)", "01/03/2024"},
      {"date and time", "dt(2024, 12, 31, 10, 30, 5)", "31/12/2024 10:30:05"},
      {"time", "time(9, 5, 0)", "09:05:00"},
  };
  TempDir dir;
  std::vector<std::string> row;
  // The cases share one row, so case i stands in column i + 1 and the order of the table fixes the
  // columns.
  for (const auto& c : cases) row.push_back(c.cell);
  WriteWorkbook(dir / "cells.xls", {{Py("header")}, row});
  // Asks for one row and one column more than the sheet has: with 14 cases, 3 rows and 15 columns.
  // Row 3 and column 15 are thus within what was asked for but hold nothing, while row 500 is
  // outside both.
  const Workbook sheet(dir / "cells.xls", 3, static_cast<int>(std::size(cases)) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(CellText(sheet, 2, static_cast<int>(i) + 1), cases[i].text) << cases[i].what;
  // Past the sheet's last column and last row, and before the first.
  EXPECT_EQ(CellText(sheet, 2, static_cast<int>(std::size(cases)) + 1), "");
  EXPECT_EQ(CellText(sheet, 3, 1), "");
  EXPECT_EQ(CellText(sheet, 500, 1), "");
  EXPECT_EQ(CellText(sheet, 1, 1), "header");
}

TEST(Workbook, AFileThatCannotBeReadIsNamedWithTheReason) {
  TempDir dir;
  // Three cells in both lines matter here: text under a name other than .csv is taken for a table
  // only if it has the three columns pushed.
  test::WriteFile(dir / "notes.xls", "Item,Group,Unit\r\nBolt,Hardware,Nos\r\n");
  test::WriteFile(dir / "empty.xls", "");
  std::filesystem::create_directory(dir / "folder.xls");
  const struct {
    std::string file;
    std::string says;
  } cases[] = {
      {"missing.xls", "Cannot read the workbook " + (dir / "missing.xls").string() +
                          ": No such file or directory"},
      {"empty.xls", "Cannot read the workbook " + (dir / "empty.xls").string() + ": it is empty"},
      {"folder.xls", "Cannot read the workbook " + (dir / "folder.xls").string() + ": it is a folder"},
  };
  for (const auto& c : cases) {
    try {
      // The constructor itself reads the file, so the error has to come from here and not from a
      // later lookup of a cell.
      Workbook sheet(dir / c.file);
      ADD_FAILURE() << c.file << " was read";
    } catch (const WorkbookError& e) {
      // Compares the beginning only, so a message may go on after the reason. A message shorter
      // than expected still fails.
      EXPECT_EQ(std::string(e.what()).substr(0, c.says.size()), c.says);
    }
  }
  // The content decides, not the name: a text of comma-separated cells is
  // read as .csv.
  EXPECT_EQ(Workbook(dir / "notes.xls").ValueText(2, 1), "Bolt");
}

TEST(StockItemEnvelope, IsTheRequestEnvelopeAroundFiveLines) {
  TempDir dir;
  // The name has blanks to trim and an ampersand to escape, and a fourth cell stands past the
  // three columns that are pushed.
  WriteWorkbook(dir / "items.xls",
                {{Py("Name"), Py("Group"), Py("Unit")},
                 {Py("  Hex Bolt M8 & Nut  "), Py("Hardware"), Py("Nos"), Py("not read")}});
  const std::string request = BuildStockItemEnvelope(Workbook(dir / "items.xls"), 2);
  test::ExpectSameAsGolden(request, "spreadsheet_push/golden/stock-item-request.xml");
  // 14 envelope pieces and 5 stock item lines, every one ended by CR LF.
  std::size_t lines = 0;
  for (std::size_t i = 0; i < request.size(); ++i) {
    if (request[i] != '\n') continue;
    ++lines;
    // Testing i > 0 first keeps i - 1 from wrapping round if the request began with a line feed.
    EXPECT_TRUE(i > 0 && request[i - 1] == '\r') << "a line without CR at " << i;
  }
  EXPECT_EQ(lines, 19u);
  EXPECT_TRUE(request.ends_with("</ENVELOPE>\r\n"));
}

TEST(LedgerEnvelope, PiecesByWhichCellsAreFilled) {
  const struct {
    const char* what;
    // A row may stop early; the columns it leaves out must count as empty, like those given as "".
    std::vector<std::string> cells;  // columns 1 to 10
    // Column 2 is the name and comes before the alias of column 1; it is repeated as
    // ADDITIONALNAME. Empty optional cells leave out their tags, and the address list goes when
    // columns 4 to 6 are all blank, but the name and PARENT stay even when empty. The tags from
    // STATENAME to ADDITIONALNAME share one line.
    std::string master;
  } cases[] = {
      {"every cell filled",
       {Py("Alias"), Py("Acme & Co"), Py("Sundry Debtors"), Py("1 Main St"), Py("Block B"),
        Py("Pune"), Py("Maharashtra"), "2025550100", Py("020-5550101"), Py("a@acme.example")},
       "<LEDGER>\r\n<NAME.LIST>\r\n<NAME>Acme &amp; Co</NAME>\r\n<NAME>Alias</NAME>\r\n"
       "</NAME.LIST>\r\n<PARENT>Sundry Debtors</PARENT>\r\n<ADDRESS.LIST>\r\n"
       "<ADDRESS>1 Main St</ADDRESS>\r\n<ADDRESS>Block B</ADDRESS>\r\n<ADDRESS>Pune</ADDRESS>\r\n"
       "</ADDRESS.LIST>\r\n<STATENAME>Maharashtra</STATENAME><LEDGERPHONE>2025550100</LEDGERPHONE>"
       "<LEDGERFAX>020-5550101</LEDGERFAX><EMAIL>a@acme.example</EMAIL>"
       "<ADDITIONALNAME>Acme &amp; Co</ADDITIONALNAME>\r\n</LEDGER>\r\n"},
      {"cell 1 empty: one name; only cell 5 of the address",
       {"", Py("Acme"), Py("Sundry Debtors"), "", Py("Block B"), Py("  ")},
       "<LEDGER>\r\n<NAME.LIST>\r\n<NAME>Acme</NAME>\r\n</NAME.LIST>\r\n"
       "<PARENT>Sundry Debtors</PARENT>\r\n<ADDRESS.LIST>\r\n<ADDRESS>Block B</ADDRESS>\r\n"
       "</ADDRESS.LIST>\r\n<ADDITIONALNAME>Acme</ADDITIONALNAME>\r\n</LEDGER>\r\n"},
      {"an empty row, amid filled ones",
       {},
       "<LEDGER>\r\n<NAME.LIST>\r\n<NAME></NAME>\r\n</NAME.LIST>\r\n<PARENT></PARENT>\r\n"
       "<ADDITIONALNAME></ADDITIONALNAME>\r\n</LEDGER>\r\n"},
      {"no address, only the phone of cells 7 to 10",
       {Py("Alias"), Py("Acme"), Py("Sundry Debtors"), "", "", "", "", Py("555")},
       "<LEDGER>\r\n<NAME.LIST>\r\n<NAME>Acme</NAME>\r\n<NAME>Alias</NAME>\r\n</NAME.LIST>\r\n"
       "<PARENT>Sundry Debtors</PARENT>\r\n<LEDGERPHONE>555</LEDGERPHONE>"
       "<ADDITIONALNAME>Acme</ADDITIONALNAME>\r\n</LEDGER>\r\n"},
  };
  TempDir dir;
  std::vector<std::vector<std::string>> rows = {{Py("header")}};
  // The case without cells still takes up a row, which keeps case i at row i + 2.
  for (const auto& c : cases) rows.push_back(c.cells);
  WriteWorkbook(dir / "ledgers.xls", rows);
  const Workbook sheet(dir / "ledgers.xls");
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(BuildLedgerEnvelope(sheet, static_cast<std::int16_t>(i + 2)),
              RequestEnvelope(cases[i].master))
        << cases[i].what;
}

}  // namespace
}  // namespace tally
