/*
 * Runs the program's push command against a fake Tally server and compares its exit status, its
 * output and the number of requests the server got. Each test writes a workbook to a temporary
 * folder, starts the server, and passes its address with --url. The output expected is one line
 * per row, then a summary, then the failed rows if there are some; a single failed row is enough
 * for status 1.
 */
#include <gtest/gtest.h>

#include "spreadsheet_push/push_fixtures.h"
#include "support/fixtures.h"

namespace tally {
namespace {

using test::FakeTally;
using test::Py;
using test::RunProgram;
using test::TempDir;

// Fills rows 1 to 50, but the push starts at row 2: 49 rows go out, "Item 2" to "Item 50".
void WriteItems(const std::filesystem::path& file) {
  std::vector<std::vector<std::string>> rows;
  for (int r = 1; r <= 50; ++r) rows.push_back({Py("Item " + std::to_string(r)), Py("Group"), Py("Nos")});
  test::WriteWorkbook(file, rows);
}

TEST(PushCommand, OneLinePerRowAndASummaryFromTheWorkbookInTheCurrentFolder) {
  TempDir cwd;
  WriteItems(cwd / "import_ITEM.xls");
  FakeTally tally([](const std::string& body, httplib::Response& reply) {
    // The closing tag is part of the search so that only row 3 is refused; "Item 3" alone would
    // also match "Item 30" to "Item 39".
    reply.set_content(body.find("<NAME>Item 3</NAME>") != std::string::npos
                          ? test::TallyRefused("Could not find Unit &apos;Nos&apos;!")
                          : test::TallyCreated(),
                      "text/xml");
  });
  // No file is named here, so the workbook is found by its name, import_ITEM.xls, in the working
  // folder.
  const auto r = RunProgram({"push", "--url", tally.url()}, cwd.path());
  EXPECT_EQ(r.status, 1) << r.err;
  std::string rows;
  for (int row = 2; row <= 50; ++row)
    rows += "Row " + std::to_string(row) + " \"Item " + std::to_string(row) + "\": " +
            (row == 3 ? "FAILED: Could not find Unit 'Nos'!" : "created 1") + "\n";
  EXPECT_EQ(r.out, rows + "49 rows sent to " + tally.url() + ": 48 accepted, 1 failed.\n"
                   "Failed rows: 3\n");
  EXPECT_EQ(r.err, "");
}

TEST(PushCommand, SaysTheRowWithoutANameTheEmptyRowsSkippedAndTheRowsAfter50) {
  TempDir dir;
  test::WriteWorkbook(dir / "items.xls", {{Py("Name"), Py("Group"), Py("Unit")},
                                          {Py("Bolt"), Py("Hardware"), Py("Nos")},
                                          {"", Py("Hardware"), Py("Nos")}});
  FakeTally tally;
  const auto r = RunProgram({"push", (dir / "items.xls").string(), "--url", tally.url()});
  EXPECT_EQ(r.status, 1) << r.err;
  // Rows 2 to 50 are 49 rows; without the accepted row 2 and the nameless row 3, 47 are counted as
  // empty.
  EXPECT_EQ(r.out, "Row 2 \"Bolt\": created 1\n"
                   "Row 3: no name; not sent: its name cell (column 1) is empty while its other cells "
                   "are not (a formula without a stored value?)\n"
                   "2 rows sent to " + tally.url() + ": 1 accepted, 1 failed. 47 empty rows skipped.\n"
                   "Failed rows: 3\n");
  // The summary counts the nameless row, yet the server got a request for "Bolt" only.
  EXPECT_EQ(tally.bodies().size(), 1u);
}

TEST(PushCommand, ExitsWithZeroWhenEveryRowIsAccepted) {
  TempDir dir;
  WriteItems(dir / "items.xls");
  FakeTally tally;
  // The address is joined to the option with "=" here, where the other tests give it as an
  // argument of its own.
  const auto r = RunProgram({"push", (dir / "items.xls").string(), "--url=" + tally.url()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::string rows;
  for (int row = 2; row <= 50; ++row)
    rows += "Row " + std::to_string(row) + " \"Item " + std::to_string(row) + "\": created 1\n";
  EXPECT_EQ(r.out, rows + "49 rows sent to " + tally.url() + ": 49 accepted, 0 failed.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(tally.bodies().size(), 49u);
}

// The push command's exit statuses and help, whole: tests/app/cases/push-*.case.

}  // namespace
}  // namespace tally
