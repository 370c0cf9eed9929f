#include <gtest/gtest.h>

#include "spreadsheet_push/push_fixtures.h"
#include "support/fixtures.h"

namespace tally {
namespace {

using test::FakeTally;
using test::Py;
using test::RunProgram;
using test::TempDir;

void WriteItems(const std::filesystem::path& file) {
  std::vector<std::vector<std::string>> rows;
  for (int r = 1; r <= 50; ++r) rows.push_back({Py("Item " + std::to_string(r)), Py("Group"), Py("Nos")});
  test::WriteWorkbook(file, rows);
}

TEST(PushCommand, OneLinePerRowAndASummaryFromTheWorkbookInTheCurrentFolder) {
  TempDir cwd;
  WriteItems(cwd / "import_ITEM.xls");
  FakeTally tally([](const std::string& body, httplib::Response& reply) {
    reply.set_content(body.find("<NAME>Item 3</NAME>") != std::string::npos
                          ? test::TallyRefused("Could not find Unit &apos;Nos&apos;!")
                          : test::TallyCreated(),
                      "text/xml");
  });
  const auto r = RunProgram({"push", "--url", tally.url()}, cwd.path());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(r.out.starts_with(
            "Row 2 \"Item 2\": created 1\n"
            "Row 3 \"Item 3\": FAILED: Could not find Unit 'Nos'!\n"
            "Row 4 \"Item 4\": created 1\n"))
      << r.out;
  EXPECT_TRUE(r.out.ends_with("Row 50 \"Item 50\": created 1\n"
                              "49 rows sent to " + tally.url() + ": 48 accepted, 1 failed.\n"
                              "Failed rows: 3\n"))
      << r.out;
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
  EXPECT_EQ(r.out, "Row 2 \"Bolt\": created 1\n"
                   "Row 3: no name; not sent: its name cell (column 1) is empty while its other cells "
                   "are not (a formula without a stored value?)\n"
                   "2 rows sent to " + tally.url() + ": 1 accepted, 1 failed. 47 empty rows skipped.\n"
                   "Failed rows: 3\n");
  EXPECT_EQ(tally.bodies().size(), 1u);
}

TEST(PushCommand, ExitsWithZeroWhenEveryRowIsAccepted) {
  TempDir dir;
  WriteItems(dir / "items.xls");
  FakeTally tally;
  const auto r = RunProgram({"push", (dir / "items.xls").string(), "--url=" + tally.url()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(r.out.ends_with(": 49 accepted, 0 failed.\n")) << r.out;
  EXPECT_EQ(tally.bodies().size(), 49u);
}

TEST(PushCommand, ExitStatuses) {
  TempDir dir;
  WriteItems(dir / "items.xls");
  const std::string items = (dir / "items.xls").string();
  test::ClosedPort nobody;
  test::SilentServer silent;
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"push"}, 1, "tallyimport push: Cannot read the workbook import_ITEM.xls: No such file"},
      {{"push", items, "--url", nobody.url()}, 1,
       "tallyimport push: The Tally server at " + nobody.url() + " cannot be reached."},
      {{"push", items, "--url", silent.url(), "--timeout", "1"}, 1,
       "No answer from the Tally server at " + silent.url() + " within 1 s for row 2"},
      {{"push", items, "--timeout", "0"}, 2, "--timeout takes a whole number from 1 to 3600"},
      {{"push", items, "--url="}, 2, "--url needs a URL"},
      {{"push", items, "other.xls"}, 2, "push takes one workbook, not 2"},
      {{"push", "--bogus"}, 2, "unknown option --bogus"},
  };
  for (const auto& c : cases) {
    const auto r = RunProgram(c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST(PushCommand, HelpListsTheSettingsAndTheirDefaults) {
  const auto top = RunProgram({"--help"});
  EXPECT_NE(top.out.find("push"), std::string::npos);
  const auto r = RunProgram({"push", "--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* word : {"[WORKBOOK]", "import_ITEM.xls", "--url URL", "http://localhost:9000",
                           "--timeout SECONDS", "(default: 30)", "--window", "Exit status"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace tally
